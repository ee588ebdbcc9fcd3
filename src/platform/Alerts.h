#pragma once

#include <QString>
#include <QStringList>

namespace cardora {

struct Alert {
    enum class Style { Informational, Warning, Critical };
    QString messageText;     // also the window title
    QString informativeText;
    Style style = Style::Warning;
    QStringList buttons;     // empty: one default "OK" button

    friend bool operator==(const Alert&, const Alert&) = default;
};

// Alerts shown to the user. show() never waits for an answer.
class Alerts {
public:
    virtual ~Alerts();
    virtual void show(const Alert& alert) = 0;
};

} // namespace cardora
