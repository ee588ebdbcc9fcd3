#pragma once

#include <QString>

// Card types and grammar exercise types are plain strings everywhere,
// compared exactly.
namespace cardora::cardtypes {

inline const QString basic = QStringLiteral("Basic");
inline const QString basicReversed = QStringLiteral("Basic (and reversed)");
inline const QString cloze = QStringLiteral("Cloze");
inline const QString vocabulary = QStringLiteral("Vocabulary");
inline const QString grammar = QStringLiteral("Grammar");
inline const QString imageOcclusion = QStringLiteral("Image Occlusion");

inline const QString connected = QStringLiteral("Connected");
// The Anki status while the first check has not answered yet.
inline const QString checking = QStringLiteral("Checking...");

} // namespace cardora::cardtypes
