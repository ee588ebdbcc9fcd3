#pragma once

#include <QPlainTextEdit>

#include <functional>

namespace cardora {

// A fixed text the user can select with the mouse or the keyboard and copy,
// but not change. It is an ordinary text widget of our window, so the
// capture reads its selection like any focused text field's. Long texts wrap
// at the widget's width and scroll vertically.
class SelectableNSTextView : public QPlainTextEdit {
    Q_OBJECT
public:
    // Location and length of the selection, in UTF-16 code units.
    using SelectionCallback = std::function<void(int location, int length)>;

    explicit SelectableNSTextView(const QString& text = {}, SelectionCallback onSelectionChange = {},
                                  QWidget* parent = nullptr);

    QString text() const { return toPlainText(); }
    // Replaces the shown text only when it differs (Unicode normalisation
    // aside), so giving the same text keeps the user's selection.
    void setText(const QString& text);
    void setOnSelectionChange(SelectionCallback callback) { m_onSelectionChange = std::move(callback); }

signals:
    // After every change of the selection, also to an empty range.
    void selectionRangeChanged(int location, int length);

protected:
    bool canInsertFromMimeData(const QMimeData*) const override { return false; }

private:
    void reportSelection();

    SelectionCallback m_onSelectionChange;
    int m_lastLocation = 0;
    int m_lastLength = 0;
};

} // namespace cardora
