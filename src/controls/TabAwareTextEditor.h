#pragma once

#include <QPlainTextEdit>

#include <functional>

namespace cardora {

// A plain-text editor in the monospaced font on a transparent background,
// whose Tab key runs a handler (to move the focus on) instead of inserting a
// tab. Tabs that arrive by pasting stay in the text.
class TabAwareTextEditor : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit TabAwareTextEditor(QWidget* parent = nullptr);
    TabAwareTextEditor(std::function<void()> onTabPressed, QWidget* parent = nullptr);

    QString text() const;
    // Replaces the shown text when it differs (texts that differ only in
    // Unicode normalisation are the same); the selection is not kept.
    void setText(const QString& text);
    void setOnTabPressed(std::function<void()> onTabPressed);

signals:
    // After every change, with the whole text.
    void textEdited(const QString& text);
    void tabPressed();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::function<void()> m_onTabPressed;
};

} // namespace cardora
