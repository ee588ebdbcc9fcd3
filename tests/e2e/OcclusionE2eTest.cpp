// Image-occlusion cards made through the running app: the user picks the
// card type, drags a labelled diagram onto the editor and saves; every label
// becomes a note whose masks hide it.
#include "E2eTestCase.h"
#include "EncodedImages.h"
#include "LangCardoraSession.h"
#include "OcclusionDeck.h"
#include "TestRegistry.h"
#include "WaitLimit.h"

#include "language_cards/ImageOcclusionWorkflow.h"

#include <QBuffer>
#include <QFile>
#include <QFontMetrics>
#include <QImage>
#include <QJsonArray>
#include <QPainter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

using namespace cardora;
using namespace cardora::test;

namespace {

// A heart with three labels far apart, each at the end of a leader line;
// written at its own 900x600, or enlarged onto a white page of the given
// size as a JPEG photo (the labels' boxes enlarged with it), or as a phone
// stores a photo taken upright: its rows a quarter turn back, its Exif
// orientation turning them upright again.
QString writeDiagram(const QTemporaryDir& folder, QSize page, bool turned, QByteArray* bytes,
                     QList<DiagramLabel>* labels)
{
    *labels = {{QStringLiteral("Aorta"), QPoint(620, 60), QPointF(470, 120), {}},
               {QStringLiteral("Ventricle"), QPoint(40, 420), QPointF(360, 360), {}},
               {QStringLiteral("Atrium"), QPoint(650, 500), QPointF(540, 260), {}}};
    const QImage image = drawLabelledDiagram(
        [](QPainter& painter) {
            painter.setBrush(QColor(0xD9, 0x4A, 0x4A));
            painter.drawEllipse(QRect(330, 180, 240, 260));
            painter.setBrush(QColor(0x4A, 0x7A, 0xD9));
            painter.drawRect(QRect(420, 90, 50, 110));
        },
        *labels);
    QString path = folder.filePath(QStringLiteral("heart.png"));
    if (turned) {
        *bytes = jpegWithOrientation(image.transformed(QTransform().rotate(-90)), 6);
        path = folder.filePath(QStringLiteral("heart.jpg"));
    } else if (page.isEmpty()) {
        *bytes = encoded(image);
    } else {
        const double factor = double(page.width()) / image.width();
        QImage photo(page, QImage::Format_RGB888);
        photo.fill(Qt::white);
        QPainter painter(&photo);
        painter.drawImage(QPoint(0, 0), image.scaledToWidth(page.width(), Qt::SmoothTransformation));
        painter.end();
        for (DiagramLabel& label : *labels)
            label.box = QRect(QPoint(int(label.box.x() * factor), int(label.box.y() * factor)),
                              label.box.size() * factor);
        *bytes = encoded(photo, "JPEG", 90);
        path = folder.filePath(QStringLiteral("heart.jpg"));
    }
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(*bytes);
    return path;
}

// The rectangles of a mask document.
QList<QRectF> maskRects(const QByteArray& svg)
{
    QList<QRectF> rects;
    QXmlStreamReader reader(svg);
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::StartElement && reader.name() == QLatin1String("rect")) {
            const auto number = [&](const char* name) {
                return reader.attributes().value(QLatin1String(name)).toDouble();
            };
            rects << QRectF(number("x"), number("y"), number("width"), number("height"));
        }
    }
    return reader.hasError() ? QList<QRectF>{} : rects;
}

QString reference(const QString& name)
{
    return QStringLiteral("<img src=\"%1\">").arg(name);
}

} // namespace

class OcclusionE2eTest : public E2eTestCase {
    Q_OBJECT
private slots:
    // Dragged out of a file manager (the link) or an image viewer (the link
    // and the picture, encoded only when asked): the file is read, and the
    // viewer is never asked for the picture. A photo past the bitmap Qt
    // decodes whole is recognised scaled down, its masks in its own pixels.
    void droppedDiagramBecomesOneNotePerLabel_data()
    {
        QTest::addColumn<QString>("offer");
        QTest::addColumn<QSize>("page"); // empty: the diagram at its own size
        QTest::addColumn<bool>("turned");
        QTest::newRow("from a file manager") << QStringLiteral("link") << QSize() << false;
        QTest::newRow("from an image viewer") << QStringLiteral("both") << QSize() << false;
        QTest::newRow("8000x6000 JPEG from a file manager") << QStringLiteral("link") << QSize(8000, 6000) << false;
        QTest::newRow("a phone's photo, upright by its Exif") << QStringLiteral("link") << QSize() << true;
    }
    void droppedDiagramBecomesOneNotePerLabel()
    {
        QFETCH(QString, offer);
        QFETCH(QSize, page);
        QFETCH(bool, turned);
        LangCardoraSession session;
        CardoraSandbox& sandbox = session.sandbox;
        const QString deck = QStringLiteral("Anatomy");
        prepareOcclusionDeck(sandbox, deck, true);

        QVERIFY2(session.start(), qPrintable(session.failure()));
        QVERIFY2(session.showEditorFor(QStringLiteral("heart")), qPrintable(session.failure()));
        // The user picks Image Occlusion beside "Type:", drags the diagram
        // onto the editor and saves.
        QVERIFY2(session.switchToImageOcclusion(), qPrintable(session.failure()));

        QTemporaryDir folder;
        QByteArray diagram;
        QList<DiagramLabel> labels;
        const QString file = writeDiagram(folder, page, turned, &diagram, &labels);
        QVERIFY2(session.dragPictureOntoField(file, {QStringLiteral("Drop Diagram"), QStringLiteral("Question (Front)")},
                                              offer),
                 qPrintable(session.failure()));
        QTRY_VERIFY_WITH_TIMEOUT(session.cardora().hasLine(QStringLiteral("✅ Loaded local image")), waitLimitMs);
        QVERIFY2(!session.pictureSourceLines().contains(QStringLiteral("picture asked for")),
                 qPrintable(session.pictureSourceLines().join(QStringLiteral(", "))));
        QVERIFY2(session.waitForEditorFocus(), qPrintable(session.failure()));
        desktop::pressKeys(QStringLiteral("ctrl+Return"));

        // The base image, the mask of all labels, then per label its two
        // masks and its note: 2N + 2 uploads and N notes.
        const int n = int(labels.size());
        QTRY_VERIFY2_WITH_TIMEOUT(session.cardora().hasLine(QStringLiteral("✅ Created %1 image occlusion notes").arg(n))
                                      || session.cardora().hasLine(QStringLiteral("❌ Image occlusion failed")),
                                  qPrintable(session.cardora().lines().join(u'\n')), waitLimitMs);
        QCOMPARE(sandbox.anki.addedNotes().size(), n);
        const QList<QJsonObject> uploads = sandbox.anki.requests(QStringLiteral("storeMediaFile"));
        QCOMPARE(uploads.size(), 2 * n + 2);
        QStringList names;
        for (const QJsonObject& upload : uploads)
            names << upload.value(QStringLiteral("params")).toObject().value(QStringLiteral("filename")).toString();
        const QString base = names.at(0);
        QCOMPARE(sandbox.anki.storedMedia(base), diagram);
        const QRegularExpression original(QStringLiteral("^([0-9A-F]{32}-ao)-O\\.svg$"));
        const auto match = original.match(names.at(1));
        QVERIFY2(match.hasMatch(), qPrintable(names.at(1)));
        const QString prefix = match.captured(1);
        QStringList expected{base, names.at(1)};
        for (int k = 1; k <= n; ++k)
            expected << QStringLiteral("%1-%2-Q.svg").arg(prefix).arg(k) << QStringLiteral("%1-%2-A.svg").arg(prefix).arg(k);
        QCOMPARE(names, expected);
        // Each upload goes before the note that needs it.
        const QStringList actions = sandbox.anki.actions();
        const QStringList sequence = actions.mid(actions.indexOf(QStringLiteral("storeMediaFile")));
        QStringList expectedSequence{"storeMediaFile", "storeMediaFile"};
        for (int k = 0; k < n; ++k)
            expectedSequence << "storeMediaFile" << "storeMediaFile" << "addNote";
        QCOMPARE(sequence.mid(0, expectedSequence.size()), expectedSequence);

        for (int k = 1; k <= n; ++k) {
            const StubAnkiConnect::Note note = sandbox.anki.addedNotes().at(k - 1);
            const QString id = QStringLiteral("%1-%2").arg(prefix).arg(k);
            QCOMPARE(note.model, QString::fromLatin1(ImageOcclusionWorkflow::modelName));
            QCOMPARE(note.deck, deck);
            QCOMPARE(note.fields.value(QStringLiteral("ID (hidden)")), id);
            QCOMPARE(note.fields.value(QStringLiteral("Image")), reference(base));
            QCOMPARE(note.fields.value(QStringLiteral("Original Mask")), reference(prefix + QStringLiteral("-O.svg")));
            QCOMPARE(note.fields.value(QStringLiteral("Question Mask")), reference(id + QStringLiteral("-Q.svg")));
            QCOMPARE(note.fields.value(QStringLiteral("Answer Mask")), reference(id + QStringLiteral("-A.svg")));
        }

        // The mask of all labels is the picture's size, upright, and hides
        // every label drawn, one box each; the photo is stored as it came.
        const QByteArray allMasks = sandbox.anki.storedMedia(names.at(1));
        const QSize pictureSize = page.isEmpty() ? QSize(900, 600) : page;
        QVERIFY2(allMasks.contains(QStringLiteral("width=\"%1\" height=\"%2\"")
                                       .arg(pictureSize.width())
                                       .arg(pictureSize.height())
                                       .toUtf8()),
                 allMasks.left(300).constData());
        const QList<QRectF> masks = maskRects(allMasks);
        QCOMPARE(masks.size(), n);
        for (const DiagramLabel& label : labels) {
            bool hidden = false;
            for (const QRectF& mask : masks)
                hidden = hidden || mask.contains(QRectF(label.box).center());
            QVERIFY2(hidden, qPrintable(QStringLiteral("'%1' is not under a mask").arg(label.text)));
        }
        // The editor closes at once.
        QTRY_VERIFY_WITH_TIMEOUT(desktop::visibleWindowsNamed(QStringLiteral("Cardora")).isEmpty(), waitLimitMs);
    }
};

CARDORA_TEST(OcclusionE2eTest)
#include "OcclusionE2eTest.moc"
