#pragma once

#include <QString>

namespace cardora {

// The media cache of the language-card workflow: audio and images that end
// up in Anki notes, kept in one folder whose file names are also the names
// the notes cite.
class MediaCacheService {
public:
    // The process's one cache, on ~/.cache/CardoraLangMedia.
    static MediaCacheService& shared();

    // A cache on a folder of the caller's (tests). The folder and its missing
    // parents are created; a failure to create them is ignored here.
    explicit MediaCacheService(QString cacheDirectory);

    const QString& cacheDirectory() const { return m_cacheDirectory; }

private:
    QString m_cacheDirectory;
};

} // namespace cardora
