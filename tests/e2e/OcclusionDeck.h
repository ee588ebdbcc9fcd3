#pragma once

#include <QString>
#include <QStringList>

class QTemporaryDir;

namespace cardora::test {

class CardoraSandbox;

// The fields of the occlusion add-on's note type.
extern const QStringList occlusionFields;

// A deck ready for a dropped diagram: Anki knows the occlusion note type, the
// editor opens on Basic with AI drafts off, and a signed-in user's grouping
// questions are all answered "NO" (labels never belong together).
void prepareOcclusionDeck(CardoraSandbox& sandbox, const QString& deck, bool hideAll);

// A diagram of two labels far apart ("Bronchus", "Alveolus"), written as
// lungs.png into the folder; returns its path.
QString writeTwoLabelDiagram(const QTemporaryDir& folder);

} // namespace cardora::test
