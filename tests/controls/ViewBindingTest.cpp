/*
 * Checks the helpers that tie a model's property to a widget or a callback. A small model
 * announces each assignment, even of an equal value, which makes any needless write visible in the
 * counts. The tests change one side, the model or the widget, and look at the other, since the
 * two-way bindings must carry changes both ways without sending them round in circles.
 */
#include "controls/ViewBinding.h"

#include "TestRegistry.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>

namespace cardora {

namespace {

// The smallest view model of the pattern: one property, its own signal,
// emitted on every assignment.
class NoteModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(bool flagged READ flagged WRITE setFlagged NOTIFY flaggedChanged)
public:
    QString text() const { return m_text; }
    void setText(const QString& value)
    {
        // Stored before the signal goes out, because listeners read the new value back through
        // text().
        m_text = value;
        emit textChanged();
    }
    bool flagged() const { return m_flagged; }
    void setFlagged(bool value)
    {
        m_flagged = value;
        emit flaggedChanged();
    }
signals:
    void textChanged();
    void flaggedChanged();

private:
    QString m_text;
    bool m_flagged = false;
};

} // namespace

class ViewBindingTest : public QObject {
    Q_OBJECT
private slots:
    void bindAppliesNowAndOnEveryChangeUntilTheReceiverDies()
    {
        NoteModel model;
        // Set before the binding exists, so "first" can reach the list only through the binding's
        // immediate first call.
        model.setText(QStringLiteral("first"));
        QStringList seen;
        auto* receiver = new QObject;
        binding::bind(&model, &NoteModel::text, &NoteModel::textChanged, receiver,
                      [&seen](const QString& value) { seen << value; });
        model.setText(QStringLiteral("second"));
        // The equal value is expected a second time: bind passes on each signal and doesn't
        // compare values.
        model.setText(QStringLiteral("second"));
        QCOMPARE(seen, (QStringList{"first", "second", "second"}));
        // The receiver's lifetime is the binding's lifetime. After this the model may still emit,
        // but the callback no longer runs and the list stays at 3.
        delete receiver;
        model.setText(QStringLiteral("third"));
        QCOMPARE(seen.size(), 3);
    }

    void lineEditFollowsTheModelAndWritesUserEditsBack()
    {
        NoteModel model;
        QLineEdit field;
        binding::bindText(&field, &model, &NoteModel::text, &NoteModel::setText, &NoteModel::textChanged);
        model.setText(QStringLiteral("from model"));
        QCOMPARE(field.text(), QStringLiteral("from model"));
        // QLineEdit's setText moves the cursor to the end, here 10. Still finding it at 4 shows
        // that an equal text isn't written to the field again.
        field.setCursorPosition(4);
        model.setText(QStringLiteral("from model")); // same text: cursor stays
        QCOMPARE(field.cursorPosition(), 4);
        field.clear();
        QTest::keyClicks(&field, QStringLiteral("typed"));
        QCOMPARE(model.text(), QStringLiteral("typed"));
    }

    void plainEditorAndCheckBoxAreTwoWay()
    {
        NoteModel model;
        QPlainTextEdit editor;
        QCheckBox box;
        binding::bindText(&editor, &model, &NoteModel::text, &NoteModel::setText, &NoteModel::textChanged);
        binding::bindChecked(&box, &model, &NoteModel::flagged, &NoteModel::setFlagged, &NoteModel::flaggedChanged);
        QSignalSpy textSpy(&model, &NoteModel::textChanged);
        editor.setPlainText(QStringLiteral("line one\nline two"));
        QCOMPARE(model.text(), QStringLiteral("line one\nline two"));
        // The model emits even for an equal text, so an echo that wrote back once more would raise
        // this count to 2 or beyond.
        QCOMPARE(textSpy.size(), 1); // the echo back to the editor changes nothing
        model.setFlagged(true);
        QVERIFY(box.isChecked());
        // Now the other direction: the box is changed by code, not by a click, and the model still
        // follows.
        box.setChecked(false);
        QVERIFY(!model.flagged());
    }
};

CARDORA_TEST(ViewBindingTest)

} // namespace cardora

#include "ViewBindingTest.moc"
