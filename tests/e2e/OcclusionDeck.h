#pragma once

#include <QString>
#include <QStringList>

namespace cardora::test {

class CardoraSandbox;

// The fields of the occlusion add-on's note type.
extern const QStringList occlusionFields;

// A deck ready for a dropped diagram: Anki knows the occlusion note type, the
// editor opens on Basic with AI drafts off, and a signed-in user's grouping
// questions are all answered "NO" (labels never belong together).
void prepareOcclusionDeck(CardoraSandbox& sandbox, const QString& deck, bool hideAll);

} // namespace cardora::test
