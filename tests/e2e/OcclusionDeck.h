#pragma once

#include <QImage>
#include <QList>
#include <QPointF>
#include <QRect>
#include <QString>
#include <QStringList>

#include <functional>

class QPainter;
class QTemporaryDir;

namespace cardora::test {

class CardoraSandbox;

// A deck ready for a dropped diagram: Anki knows the occlusion note type, the
// editor opens on Basic with AI drafts off, and a signed-in user's grouping
// questions are all answered "NO" (labels never belong together).
void prepareOcclusionDeck(CardoraSandbox& sandbox, const QString& deck, bool hideAll);

// A label of a diagram: its text from topLeft, with a leader line to the
// point it names; box is where the text stands (image pixels).
struct DiagramLabel {
    QString text;
    QPoint topLeft;
    QPointF pointsAt;
    QRect box;
};

// A white 900×600 diagram: the shapes, then each label at the end of its
// leader line. The labels' boxes are filled in.
QImage drawLabelledDiagram(const std::function<void(QPainter&)>& shapes, QList<DiagramLabel>& labels);

// A diagram of two labels far apart ("Bronchus", "Alveolus"), written as
// lungs.png into the folder; returns its path.
QString writeTwoLabelDiagram(const QTemporaryDir& folder);

} // namespace cardora::test
