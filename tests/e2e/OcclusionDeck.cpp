/*
 * Sets up the stub Anki, preferences and backend for the image-occlusion tests and paints the
 * diagrams they drop. The drawing helper runs the caller's shapes first, then places the labels
 * and writes each text rectangle back into the caller's list, so a test can compare masks with it.
 * Both tests call the deck setup before they start the session.
 */
#include "OcclusionDeck.h"

#include "CardoraSandbox.h"

#include "language_cards/ImageOcclusionWorkflow.h"
#include "model/PreferencesManager.h"

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QPainter>
#include <QTemporaryDir>

namespace cardora::test {

void prepareOcclusionDeck(CardoraSandbox& sandbox, const QString& deck, bool hideAll)
{
    sandbox.anki.addDeck(deck);
    sandbox.anki.addModel(QString::fromLatin1(ImageOcclusionWorkflow::modelName), StubAnkiConnect::imageOcclusionFields);
    PreferencesManager::AppPreferences preferences =
        CardoraSandbox::cardPreferences(deck, QStringLiteral("Basic"), false);
    preferences.imageOcclusionHideAll = hideAll;
    sandbox.writePreferences(preferences.toJson());
    sandbox.signIn(QStringLiteral("ada@example.com"), QStringLiteral("secret-pass"));
    // Function name and request are ignored, so every backend function called gets this same
    // chat-completion reply.
    sandbox.backend.setFunctionHandler([](const QString&, const StubRequest&) -> std::optional<StubResponse> {
        return StubResponse::json(QJsonObject{{"choices", QJsonArray{QJsonObject{{"message", QJsonObject{{"content", "NO"}}}}}}});
    });
}


QImage drawLabelledDiagram(const std::function<void(QPainter&)>& shapes, QList<DiagramLabel>& labels)
{
    QImage image(900, 600, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(Qt::NoPen);
    shapes(painter);
    // Set after the shapes callback, so a font chosen there can't change the labels; a pixel size
    // keeps the text independent of screen DPI.
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(30);
    painter.setFont(font);
    const QFontMetrics metrics(font);
    for (DiagramLabel& label : labels) {
        label.box = QRect(label.topLeft, QSize(metrics.horizontalAdvance(label.text), metrics.height()));
        const QRect& box = label.box;
        // Reset for each label, since the previous pass left the grey leader pen set.
        painter.setPen(Qt::black);
        painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, label.text);
        painter.setPen(QPen(QColor(90, 90, 90), 2));
        // The line leaves from the side facing its target, 12 pixels clear of the text: "Bronchus"
        // starts at x 620 and points to 470, so its line begins at 608.
        const QPointF start = box.center().x() < label.pointsAt.x() ? QPointF(box.right() + 12, box.center().y())
                                                                    : QPointF(box.left() - 12, box.center().y());
        painter.drawLine(start, label.pointsAt);
    }
    return image;
}

// Two labels far apart, each at the end of a leader line to a shape.
QString writeTwoLabelDiagram(const QTemporaryDir& folder)
{
    QList<DiagramLabel> labels{{QStringLiteral("Bronchus"), QPoint(620, 60), QPointF(470, 200), {}},
                               {QStringLiteral("Alveolus"), QPoint(40, 480), QPointF(360, 380), {}}};
    const QImage image = drawLabelledDiagram(
        [](QPainter& painter) {
            painter.setBrush(QColor(0x4A, 0x9A, 0x6A));
            // Spans x 330–570 and y 180–440, so both leader ends, (470, 200) and (360, 380), land
            // inside it.
            painter.drawEllipse(QRect(330, 180, 240, 260));
        },
        labels);
    const QString path = folder.filePath(QStringLiteral("lungs.png"));
    image.save(path, "PNG");
    return path;
}

} // namespace cardora::test
