#include "AsyncWait.h"
#include "TestRegistry.h"

#include "platform/x11/X11Pasteboard.h"
#include "platform/x11/X11SelectionReader.h"

#include <QProcess>
#include <QTest>

using namespace cardora;
using namespace cardora::test;

namespace {
const QByteArray clipboard = QByteArrayLiteral("CLIPBOARD");
const QByteArray target = QByteArrayLiteral("application/x-cardora-test");

// Bytes whose every offset differs from its neighbours, so a piece read
// twice, left out or put in the wrong place shows.
QByteArray pattern(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char((i * 31 + i / 251) % 256);
    return bytes;
}

// Another client owns the clipboard with the given bytes, as xclip.
class ClipboardOwner {
public:
    explicit ClipboardOwner(const QByteArray& bytes, const QByteArray& offered = target)
    {
        m_xclip.start(QStringLiteral("xclip"), {QStringLiteral("-quiet"), QStringLiteral("-selection"),
                                                QStringLiteral("clipboard"), QStringLiteral("-t"),
                                                QString::fromLatin1(offered), QStringLiteral("-i")});
        m_xclip.write(bytes);
        m_xclip.closeWriteChannel();
    }
    ~ClipboardOwner()
    {
        m_xclip.kill();
        m_xclip.waitForFinished();
    }
    bool started() { return m_xclip.waitForStarted(); }

private:
    QProcess m_xclip;
};

// Waits until a client other than the last owner holds the clipboard.
bool waitForNewOwner(X11SelectionReader& reader, quint32 lastOwner)
{
    for (int i = 0; i < 400; ++i) {
        const quint32 owner = reader.owner(clipboard);
        if (owner != 0 && owner != lastOwner)
            return true;
        QTest::qWait(25);
    }
    return false;
}
} // namespace

// Another program's selection, read whole through pieces of any size: one
// fetch, a fetch and a few bytes, many fetches and the owner's own pieces.
class SelectionReaderX11Test : public QObject {
    Q_OBJECT
private slots:
    void readsTheOwnersBytesWhole_data()
    {
        QTest::addColumn<qsizetype>("size");
        QTest::addColumn<bool>("read");
        QTest::newRow("a few words") << qsizetype(11) << true;
        QTest::newRow("exactly one fetch") << X11SelectionReader::fetchBytes << true;
        QTest::newRow("one fetch and three bytes") << X11SelectionReader::fetchBytes + 3 << true;
        QTest::newRow("20 MB, in the owner's pieces") << qsizetype(20 * 1024 * 1024 + 5) << true;
        QTest::newRow("more than the limit") << X11SelectionReader::maximumBytes + 1 << false;
    }

    void readsTheOwnersBytesWhole()
    {
        QFETCH(qsizetype, size);
        QFETCH(bool, read);
        X11SelectionReader reader;
        const quint32 before = reader.owner(clipboard);
        const QByteArray bytes = pattern(size);
        ClipboardOwner owner(bytes);
        QVERIFY2(owner.started(), "xclip is missing (scripts/install-deps)");
        QVERIFY(waitForNewOwner(reader, before));

        const X11SelectionReader::Answer answer = await(reader.read(clipboard, target, 30000), 60000);
        if (!read) {
            QCOMPARE(answer.outcome, X11SelectionReader::Outcome::Refused);
            return;
        }
        QCOMPARE(answer.outcome, X11SelectionReader::Outcome::Read);
        QCOMPARE(answer.data.size(), bytes.size());
        QVERIFY(answer.data == bytes);

        // The same reader reads again after a large answer.
        const X11SelectionReader::Answer again = await(reader.read(clipboard, target, 30000), 60000);
        QCOMPARE(again.outcome, X11SelectionReader::Outcome::Read);
        QVERIFY(again.data == bytes);
    }

    // Reads asked for together each get their own bytes, though their
    // fetches take turns. Small enough for xclip to answer at once: while
    // it sends in pieces it answers nobody else.
    void readsAskedTogetherEachGetTheirAnswer()
    {
        X11SelectionReader reader;
        const quint32 before = reader.owner(clipboard);
        const QByteArray bytes = pattern(3 * X11SelectionReader::fetchBytes + 1);
        ClipboardOwner owner(bytes);
        QVERIFY2(owner.started(), "xclip is missing (scripts/install-deps)");
        QVERIFY(waitForNewOwner(reader, before));

        QCoro::Task<X11SelectionReader::Answer> first = reader.read(clipboard, target, 30000);
        QCoro::Task<std::optional<QList<QByteArray>>> targets = reader.targets(clipboard, 30000);
        QCoro::Task<X11SelectionReader::Answer> second = reader.read(clipboard, target, 30000);
        const X11SelectionReader::Answer firstAnswer = await(std::move(first), 60000);
        const std::optional<QList<QByteArray>> offered = await(std::move(targets), 60000);
        const X11SelectionReader::Answer secondAnswer = await(std::move(second), 60000);
        QCOMPARE(firstAnswer.outcome, X11SelectionReader::Outcome::Read);
        QVERIFY(firstAnswer.data == bytes);
        QVERIFY(offered);
        QVERIFY2(offered->contains(target), offered->join(' ').constData());
        QCOMPARE(secondAnswer.outcome, X11SelectionReader::Outcome::Read);
        QVERIFY(secondAnswer.data == bytes);
    }

    // xclip serves its one value for any target asked, a picture for
    // UTF8_STRING too: only a value typed as text is the clipboard's text.
    void clipboardTextIsWhatItsOwnerTypesAsText_data()
    {
        QTest::addColumn<QByteArray>("offered");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("isText");
        QTest::newRow("UTF-8 text") << QByteArrayLiteral("UTF8_STRING") << QStringLiteral("déjà vu").toUtf8() << true;
        QTest::newRow("a picture") << QByteArrayLiteral("image/png") << pattern(100000) << false;
    }

    void clipboardTextIsWhatItsOwnerTypesAsText()
    {
        QFETCH(QByteArray, offered);
        QFETCH(QByteArray, bytes);
        QFETCH(bool, isText);
        X11SelectionReader reader;
        const quint32 before = reader.owner(clipboard);
        ClipboardOwner owner(bytes, offered);
        QVERIFY2(owner.started(), "xclip is missing (scripts/install-deps)");
        QVERIFY(waitForNewOwner(reader, before));

        X11Pasteboard pasteboard;
        const std::optional<QString> text = await(pasteboard.string(), 30000);
        if (isText)
            QCOMPARE(text, std::optional<QString>(QString::fromUtf8(bytes)));
        else
            QVERIFY2(!text, qPrintable(text.value_or(QString()).left(20)));
    }
};

CARDORA_TEST(SelectionReaderX11Test)
#include "SelectionReaderX11Test.moc"
