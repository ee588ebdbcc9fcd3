#pragma once

#include <QList>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QUuid>
#include <QWidget>

#include <functional>

class QAbstractButton;

namespace cardora {

// The callouts shown once after the onboarding: the window dimmed, one
// callout beside each sidebar row saying what its page is for, and "Got it",
// the only thing that dismisses them. Clicks elsewhere stay on the overlay.
class SettingsHintsOverlay : public QWidget {
    Q_OBJECT
public:
    struct Hint {
        QUuid id = QUuid::createUuid();
        QString icon;
        QString title;
        QString message;
        int rowIndex = 0; // the sidebar row below the header, 0 for the first
    };

    struct Configuration {
        std::function<void()> onDismiss;
        double sidebarWidth = 0;
        double calloutWidth = 0;
        double rowHeight = 0;
        double rowSpacing = 0;
        double topInset = 0;       // centre of row 0's callout from the top
        double calloutSpacing = 0; // sidebar to column, column to column, least gap to the right edge
        QList<Hint> hints;
    };

    // The window's eight hints and layout values.
    static Configuration standardHints(std::function<void()> onDismiss);

    // Where a callout's centre stands in an area of the given size.
    static QPointF calloutCenter(const Configuration& configuration, int rowIndex, const QSizeF& area);
    static QPointF gotItCenter(const QSizeF& area);

    explicit SettingsHintsOverlay(Configuration configuration, QWidget* parent = nullptr);

    const Configuration& configuration() const { return m_configuration; }
    QList<QWidget*> callouts() const { return m_callouts; }
    QAbstractButton* gotItButton() const { return m_gotIt; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    Configuration m_configuration;
    QList<QWidget*> m_callouts;
    QAbstractButton* m_gotIt;
};

} // namespace cardora
