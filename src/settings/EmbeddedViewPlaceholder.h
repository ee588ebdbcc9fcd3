#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <utility>

namespace cardora {

// Stands where a view of another part of the app goes until the app
// supplies it: a title, a line saying what belongs here, and buttons that
// run the host's callbacks, so the window stays usable.
class EmbeddedViewPlaceholder : public QWidget {
    Q_OBJECT
public:
    using Action = std::pair<QString, std::function<void()>>;

    EmbeddedViewPlaceholder(const QString& title, const QString& explanation, const QList<Action>& actions,
                            QWidget* parent = nullptr);
};

} // namespace cardora
