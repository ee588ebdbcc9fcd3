/*
 * Checks how MediaCacheService names, stores and reuses sounds, pictures and SVG drawings. The
 * naming tests call its static functions alone, while the storage tests build a cache on a fresh
 * temporary folder, await its calls and compare the returned name and the bytes on disk. Sounds
 * come from a local file or from a StubHttpServer, whose request counts tell a download from a
 * reuse. The thread through the storage tests is one rule: a sound or picture name already holding
 * other bytes is kept, and the newcomer gets a name with a hash in it.
 */
#include "AsyncWait.h"
#include "EncodedImages.h"
#include "LogCapture.h"
#include "StubHttpServer.h"
#include "TestRegistry.h"

#include "base/Errors.h"
#include "language_cards/MediaCacheError.h"
#include "language_cards/MediaCacheService.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace cardora;
using namespace cardora::test;

// QTest carries column values in a QVariant, so the optional suffix has to be a known metatype
// before addColumn and QFETCH use it. The macro belongs at global scope, outside the namespace
// below.
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {
// A file that cannot be opened reads as empty. The comparisons below expect bytes that are not
// empty, so a missing file fails them just as a wrong one does.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Replaces what the path held before. The file is closed when this function returns, so the bytes
// are on disk before a cache is given the path. A failed QVERIFY leaves only this helper, not the
// test that called it.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Encodes a tiny picture of one colour in memory. Two colours give two different byte arrays,
// which is what the tests on picture names need.
QByteArray png(Qt::GlobalColor colour)
{
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The length is passed because the fifth byte is zero: without it QByteArray would stop at the
// first four bytes.
const QByteArray mp3 = QByteArray("ID3\x04\x00 some mp3 frames", 22);
} // namespace

// Qt Test runs the private slots, and a slot ending in _data fills the table for the slot of the
// same name, which then runs once per row. The class has no fields, so a test can be run alone or
// in another order.
class MediaCacheTest : public QObject {
    Q_OBJECT

private slots:
    void wordsKeepOnlyLettersMarksAndDigits_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("name");
        QTest::newRow("Latin with space and punctuation") << "hello world!" << "helloworld";
        QTest::newRow("accented with apostrophe") << "l'été" << "lété";
        // The marks are separate code points and are expected back as such. The row fails if
        // cleaning drops U+0301, and also if it joins the letter and its mark into one character.
        QTest::newRow("combining mark stays") << "e\u0301t\u0065\u0301" << "e\u0301t\u0065\u0301";
        QTest::newRow("Cyrillic pair") << "делать/сделать" << "делатьсделать";
        QTest::newRow("Chinese") << "你好" << "你好";
        QTest::newRow("digits") << "Straße 42" << "Straße42";
        // Once all is dropped the name would have no word part, so a fixed word takes its place,
        // here and for the empty input below.
        QTest::newRow("punctuation only") << "?!... -_/" << "unknown";
        QTest::newRow("empty") << "" << "unknown";
        // The ten letters after the cut differ from the first fifty, so keeping the end of the
        // word instead of its start would show.
        QTest::newRow("60 letters give the first 50") << QString(50, u'a') + QString(10, u'b') << QString(50, u'a');
        QTest::newRow("path characters and dots") << "../../etc/passwd" << "etcpasswd";
        QTest::newRow("occlusion base word") << "occlusion_1700000000_base" << "occlusion1700000000base";
    }

    void wordsKeepOnlyLettersMarksAndDigits()
    {
        QFETCH(QString, word);
        QFETCH(QString, name);
        QCOMPARE(MediaCacheService::sanitizeFilename(word), name);
    }

    // The suffix goes into the sound's name alone: the picture is expected under the same name
    // whether or not a suffix is given.
    void namesAreOnePlainFileName_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("language");
        QTest::addColumn<std::optional<QString>>("suffix");
        QTest::addColumn<QString>("audio");
        QTest::addColumn<QString>("image");
        QTest::newRow("with gender") << "Haus" << "de" << std::optional<QString>("f") << "de_Haus_f_audio.mp3"
                                     << "de_Haus_image.jpg";
        QTest::newRow("without gender") << "Haus" << "de" << std::optional<QString>() << "de_Haus_audio.mp3"
                                        << "de_Haus_image.jpg";
        // The suffix is cleaned less strictly than the word: a space is dropped from "hello
        // world!" above but stays in "m f".
        QTest::newRow("suffix keeps its space") << "Haus" << "de" << std::optional<QString>("m f")
                                                << "de_Haus_m f_audio.mp3" << "de_Haus_image.jpg";
        QTest::newRow("occlusion base") << "occlusion_1700000000_base" << "en" << std::optional<QString>()
                                        << "en_occlusion1700000000base_audio.mp3"
                                        << "en_occlusion1700000000base_image.jpg";
        // What would leave the folder or hide the file is dropped.
        QTest::newRow("language with a path") << "Haus" << "../de" << std::optional<QString>("a/b\\c")
                                              << "de_Haus_abc_audio.mp3" << "de_Haus_image.jpg";
        // Nothing is left of the language, yet its underscore stays. The name therefore starts
        // with "_" and not with a dot, which would hide the file.
        QTest::newRow("language of dots") << "Haus" << ".." << std::optional<QString>()
                                          << "_Haus_audio.mp3" << "_Haus_image.jpg";
        // The zero is added as a QChar because a plain literal would end there. It and the line
        // break both go, which leaves "de".
        QTest::newRow("control characters") << "Haus" << QString("d") + QChar(0) + "e\n" << std::optional<QString>("m")
                                            << "de_Haus_m_audio.mp3" << "de_Haus_image.jpg";
    }

    void namesAreOnePlainFileName()
    {
        QFETCH(QString, word);
        QFETCH(QString, language);
        QFETCH(std::optional<QString>, suffix);
        QFETCH(QString, audio);
        QFETCH(QString, image);
        QCOMPARE(MediaCacheService::audioFileName(word, language, suffix), audio);
        QCOMPARE(MediaCacheService::imageFileName(word, language), image);
        QVERIFY(MediaCacheService::isPlainFileName(audio));
        // The name a sound takes when the folder holds other bytes under its own.
        const QString hashed = MediaCacheService::hashedAudioFileName(word, language, suffix, mp3);
        QVERIFY(MediaCacheService::isPlainFileName(hashed));
        // chopped(10) takes off "_audio.mp3", so for "de_Haus_f_audio.mp3" the pattern wants
        // "de_Haus_f_", sixteen hex digits and then "_audio.mp3". The front part is escaped so
        // that its characters are matched literally.
        QVERIFY2(QRegularExpression("^" + QRegularExpression::escape(audio.chopped(10)) + "_[0-9a-f]{16}_audio\\.mp3$")
                     .match(hashed).hasMatch(),
                 qPrintable(hashed));
    }

    void localAudioIsCopiedOnceAndReusedForTheSameBytes()
    {
        QTemporaryDir folder;
        StubHttpServer web;
        web.route("GET", "/same.mp3", StubResponse::text(mp3, 200, "audio/mpeg"));
        MediaCacheService cache(folder.filePath("media"));
        const QString source = folder.filePath("forvo_1.mp3");
        writeFile(source, mp3);

        // The source lies beside the media folder, not in it, so the listing at the end counts
        // cached files only.
        const QString name = await(cache.cacheAudio(QUrl::fromLocalFile(source), "Haus", "de", QString("m")));
        QCOMPARE(name, "de_Haus_m_audio.mp3");
        QCOMPARE(readFile(cache.filePath(name)), mp3);
        QVERIFY(QFile::exists(source)); // the source stays

        // The same sound again, from wherever: the file is reused untouched
        // (a rewrite would leave it 0600).
        QVERIFY(QFile::setPermissions(cache.filePath(name), QFile::ReadOwner));
        QCOMPARE(await(cache.cacheAudio(web.url("/same.mp3"), "Haus", "de", QString("m"))), name);
        QCOMPARE(await(cache.cacheAudio(QUrl::fromLocalFile(source), "Haus", "de", QString("m"))), name);
        // QFile::permissions can also report flags for the current user, the group and others. The
        // mask leaves the owner's bits, the ones set above.
        const QFile::Permissions owner = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
        QCOMPARE(QFile::permissions(cache.filePath(name)) & owner, QFile::ReadOwner);
        // The web copy is fetched even though its bytes turn out to be in the folder already: what
        // is saved is the write, not the download.
        QCOMPARE(web.requestCount("/same.mp3"), 1);
        QCOMPARE(QDir(cache.cacheDirectory()).entryList(QDir::Files), QStringList{name});
    }

    // Words that clean to one name, or a word whose second recording
    // differs: the first sound keeps its file and name, the second gets a
    // name of its own, and asking again finds each sound's file. A fresh
    // cache on the folder (a restart) decides the same way.
    void aNameHoldingOtherBytesNeverStandsForAnotherSound_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("firstWord");
        QTest::addColumn<QString>("secondWord");
        QTest::addColumn<bool>("downloaded");
        QTest::addColumn<bool>("restart");
        // Runs the five cases twice, ten rows in all, with the second half replacing the cache
        // between the two sounds.
        for (const bool restart : {false, true}) {
            const char* const run = restart ? ", after a restart" : "";
            QTest::addRow("co-op, then coop%s", run) << "en" << "co-op" << "coop" << false << restart;
            QTest::addRow("coop, then co-op, downloaded%s", run) << "en" << "coop" << "co-op" << true << restart;
            // These names differ only in case. They are two files on a file system that tells case
            // apart, but one file on a system that does not.
            QTest::addRow("Polish, then polish%s", run) << "en" << "Polish" << "polish" << false << restart;
            QTest::addRow("weg, then Weg, downloaded%s", run) << "de" << "weg" << "Weg" << true << restart;
            QTest::addRow("a word's second recording%s", run) << "de" << "Haus" << "Haus" << false << restart;
        }
    }
    void aNameHoldingOtherBytesNeverStandsForAnotherSound()
    {
        QFETCH(QString, language);
        QFETCH(QString, firstWord);
        QFETCH(QString, secondWord);
        QFETCH(bool, downloaded);
        QFETCH(bool, restart);
        QTemporaryDir folder;
        StubHttpServer web;
        // The word "another" keeps the two sounds different even in the row where both words are
        // "Haus".
        const QByteArray sounds[] = {mp3 + " of " + firstWord.toUtf8(), mp3 + " of another " + secondWord.toUtf8()};
        const QString words[] = {firstWord, secondWord};
        auto cache = std::make_unique<MediaCacheService>(folder.filePath("media"));
        // Gives the address of sound k, and puts the sound there first. It is called twice for
        // each sound, and the second call sets the same bytes again, so repeating it changes
        // nothing.
        auto location = [&](int k) {
            if (downloaded) {
                const QString path = "/sound" + QString::number(k) + ".mp3";
                web.route("GET", path, StubResponse::text(sounds[k], 200, "audio/mpeg"));
                return web.url(path);
            }
            const QString path = folder.filePath("tts_" + QString::number(k) + ".mp3");
            writeFile(path, sounds[k]);
            return QUrl::fromLocalFile(path);
        };

        QString names[2];
        for (int k = 0; k < 2; ++k) {
            // The new object starts without anything the old one may have remembered, so the
            // choice of name has to come from the files in the folder.
            if (k == 1 && restart)
                cache = std::make_unique<MediaCacheService>(folder.filePath("media"));
            names[k] = await(cache->cacheAudio(location(k), words[k], language, QString("m")));
        }
        QCOMPARE(names[0], MediaCacheService::audioFileName(firstWord, language, QString("m")));
        // The hashed name is demanded only where both words give the very same name, as "co-op"
        // and "coop" do. For "Polish" and "polish" the result may depend on the file system, so
        // those rows rely on the checks below, that each name gives back its own sound.
        if (MediaCacheService::audioFileName(secondWord, language, QString("m")) == names[0])
            QCOMPARE(names[1], MediaCacheService::hashedAudioFileName(secondWord, language, QString("m"), sounds[1]));
        QVERIFY(names[1] != names[0]);
        for (int k = 0; k < 2; ++k) {
            QCOMPARE(readFile(cache->filePath(names[k])), sounds[k]);
            // Each sound, had again, finds its own file and nothing more is written.
            MediaCacheService again(folder.filePath("media"));
            QCOMPARE(await(again.cacheAudio(location(k), words[k], language, QString("m"))), names[k]);
        }
        QCOMPARE(QDir(cache->cacheDirectory()).entryList(QDir::Files).size(), 2);
    }

    // Something in a name's place that is no file of ours (a FIFO would
    // hold a read for ever, a folder cannot be replaced) is left alone.
    void aNameTakenByANonFileIsLeftAlone_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("FIFO") << "fifo";
        QTest::newRow("folder") << "folder";
        // QFile::exists follows links and answers false for this one, so a test for existence
        // alone would take the name for free.
        QTest::newRow("link to nothing") << "link";
    }
    void aNameTakenByANonFileIsLeftAlone()
    {
        QFETCH(QString, kind);
        QTemporaryDir folder;
        MediaCacheService cache(folder.filePath("media"));
        // The constructor has already made the media folder, so the obstacle can be set up in it
        // before the first sound arrives.
        const QString taken = cache.filePath("de_Weg_m_audio.mp3");
        if (kind == "fifo")
            QCOMPARE(::mkfifo(QFile::encodeName(taken).constData(), 0600), 0);
        else if (kind == "folder")
            QVERIFY(QDir().mkpath(taken));
        else
            QVERIFY(QFile::link(folder.filePath("nowhere.mp3"), taken));
        const QString source = folder.filePath("forvo_1.mp3");
        writeFile(source, mp3);
        const QString name = await(cache.cacheAudio(QUrl::fromLocalFile(source), "Weg", "de", QString("m")));
        // A name that cannot be used is treated like one holding another sound: the hashed name is
        // taken instead.
        QCOMPARE(name, MediaCacheService::hashedAudioFileName("Weg", "de", QString("m"), mp3));
        QCOMPARE(readFile(cache.filePath(name)), mp3);
        struct stat left {};
        // lstat looks at the entry itself. stat would follow the dangling link and fail, and the
        // link could not be told from a missing entry. The mask with S_IFMT then leaves the kind
        // of entry without its permission bits.
        QCOMPARE(::lstat(QFile::encodeName(taken).constData(), &left), 0);
        const mode_t type = kind == "fifo" ? S_IFIFO : kind == "folder" ? S_IFDIR : S_IFLNK;
        QCOMPARE(left.st_mode & S_IFMT, type);
    }

    void remoteAudioIsDownloadedOnlyOn200()
    {
        QTemporaryDir folder;
        StubHttpServer web;
        web.route("GET", "/ok.mp3", StubResponse::text(mp3, 200, "audio/mpeg"));
        // The 404 answer has a body of its own, so this also shows that an error page is not
        // stored as a sound.
        web.route("GET", "/gone.mp3", StubResponse::text("gone", 404));
        MediaCacheService cache(folder.path());

        QCOMPARE(await(cache.cacheAudio(web.url("/ok.mp3"), "Haus", "de", std::nullopt)), "de_Haus_audio.mp3");
        QCOMPARE(readFile(cache.filePath("de_Haus_audio.mp3")), mp3);

        const QUrl gone = web.url("/gone.mp3");
        const auto error = awaitError<MediaCacheError>(cache.cacheAudio(gone, "Baum", "de", std::nullopt));
        QCOMPARE(error.description(), "Failed to download media from: " + gone.toString());
        QVERIFY(!QFile::exists(cache.filePath("de_Baum_audio.mp3")));
    }

    // Addresses of other schemes, among them two that would need no network at all: one holds its
    // data in itself and one points into the program's resources.
    void onlyWebAddressesAreDownloaded_data()
    {
        QTest::addColumn<QUrl>("location");
        QTest::newRow("data") << QUrl("data:audio/mpeg;base64,SUQz");
        QTest::newRow("resource") << QUrl("qrc:/sounds/x.mp3");
        QTest::newRow("ftp") << QUrl("ftp://127.0.0.1/x.mp3");
    }

    void onlyWebAddressesAreDownloaded()
    {
        QFETCH(QUrl, location);
        QTemporaryDir folder;
        MediaCacheService cache(folder.path());
        const auto error = awaitError<MediaCacheError>(cache.cacheAudio(location, "Haus", "de", std::nullopt));
        // The kind is the one for a failed download, so a caller does not have to handle a refused
        // scheme separately.
        QCOMPARE(error.kind(), MediaCacheError::Kind::DownloadFailed);
        QVERIFY(QDir(folder.path()).entryList(QDir::Files).isEmpty());
    }

    // A download that breaks off leaves nothing under the name, so the next
    // card fetches the sound again instead of reusing a cut-off file.
    void anInterruptedDownloadIsNeverReused()
    {
        QTemporaryDir folder;
        StubHttpServer web;
        const QByteArray large(8 * 1024, 'x');
        web.route("GET", "/big.mp3", StubResponse::text(large, 200, "audio/mpeg"));
        MediaCacheService cache(folder.path());
        // The body has 8192 bytes and the limit is 1024, so the transfer ends part of the way. The
        // failure arrives as a PlatformError, unlike the MediaCacheError of a 404 answer.
        cache.setTransferLimits(5000, 1024);
        (void)awaitError<PlatformError>(cache.cacheAudio(web.url("/big.mp3"), "Haus", "de", std::nullopt));
        // Hidden files are listed too, so a partial file left under a dotted name would be
        // noticed.
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList());

        cache.setTransferLimits(5000, 1024 * 1024);
        QCOMPARE(await(cache.cacheAudio(web.url("/big.mp3"), "Haus", "de", std::nullopt)), "de_Haus_audio.mp3");
        QCOMPARE(readFile(cache.filePath("de_Haus_audio.mp3")), large);
        // One request for the broken transfer and one for the full one: the second call went to
        // the server again.
        QCOMPARE(web.requestCount("/big.mp3"), 2);
    }

    void imagesAreStoredUnchanged()
    {
        QTemporaryDir folder;
        MediaCacheService cache(folder.path());
        // The capture has to exist before the call whose message is looked for.
        LogCapture log;
        const QByteArray red = png(Qt::red);
        // The name ends in .jpg whatever the format of the bytes, as this PNG shows.
        QCOMPARE(await(cache.cacheImage(red, "Haus", "de")), "de_Haus_image.jpg");
        QCOMPARE(readFile(cache.filePath("de_Haus_image.jpg")), red); // PNG bytes, not converted
        QVERIFY(log.contains(QString("💾 Saved image to cache: de_Haus_image.jpg (%1 bytes)").arg(red.size())));

        // The bytes are checked before they are stored, so a refusal leaves no file under the
        // word's name.
        const auto error = awaitError<MediaCacheError>(cache.cacheImage("not an image", "Baum", "de"));
        QCOMPARE(error.description(), "Downloaded data is not a valid image");
        QVERIFY(!QFile::exists(cache.filePath("de_Baum_image.jpg")));
    }

    // The check reads the whole stream at a small scale: a photo of any size
    // a camera makes is stored, a cut one is not.
    void picturesAreCheckedWhole_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("error"); // empty: stored
        QTest::newRow("an 8000x6000 JPEG photo") << test::largePicture("JPEG") << QString();
        QTest::newRow("an 8000x6000 PNG") << test::largePicture("PNG") << QString();
        const QByteArray jpeg = test::encoded(test::noise(QSize(300, 200)), "JPEG");
        // The start of the file, with the picture's size, is intact. Only reading on to the
        // missing half shows the damage.
        QTest::newRow("a JPEG cut in half") << jpeg.left(jpeg.size() / 2) << "Downloaded data is not a valid image";
        // Refused with a message of its own that gives the size, so a picture that is too large
        // can be told from damaged data.
        QTest::newRow("a picture past the bound") << test::pastTheBoundHeader()
                                                  << "Image too large to read: 20000x20000 pixels";
    }
    void picturesAreCheckedWhole()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, error);
        QTemporaryDir folder;
        MediaCacheService cache(folder.path());
        // An empty error column means the picture must be stored byte for byte. Otherwise the
        // column is the exact message, and no file may appear.
        if (error.isEmpty()) {
            QCOMPARE(await(cache.cacheImage(bytes, "Haus", "de"), 60000), "de_Haus_image.jpg");
            QCOMPARE(readFile(cache.filePath("de_Haus_image.jpg")), bytes);
        } else {
            QCOMPARE(awaitError<MediaCacheError>(cache.cacheImage(bytes, "Haus", "de"), 60000).description(), error);
            QVERIFY(!QFile::exists(cache.filePath("de_Haus_image.jpg")));
        }
    }

    // Anki keeps media by name: a second picture for the same word must not
    // replace the picture an earlier note shows.
    void anotherPictureForTheSameWordGetsANameOfItsOwn()
    {
        QTemporaryDir folder;
        MediaCacheService cache(folder.path());
        const QByteArray red = png(Qt::red);
        const QByteArray blue = png(Qt::blue);
        const QString first = await(cache.cacheImage(red, "Haus", "de"));
        QCOMPARE(await(cache.cacheImage(red, "Haus", "de")), first); // identical bytes keep the name

        const QString second = await(cache.cacheImage(blue, "Haus", "de"));
        QVERIFY(second != first);
        QVERIFY2(QRegularExpression("^de_Haus_[0-9a-f]{16}_image\\.jpg$").match(second).hasMatch(), qPrintable(second));
        QCOMPARE(readFile(cache.filePath(first)), red);
        QCOMPARE(readFile(cache.filePath(second)), blue);
        // The plain name still holds the red picture, so the blue one has to be found again under
        // its hashed name. After four calls there are two files.
        QCOMPARE(await(cache.cacheImage(blue, "Haus", "de")), second);
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files).size(), 2);
    }

    // Unlike sounds and pictures, a drawing replaces what its name held: the second text is the
    // one read back, and no hash is added.
    void svgFilesKeepTheNameTheyAreGiven()
    {
        QTemporaryDir folder;
        MediaCacheService cache(folder.path());
        QCOMPARE(cache.saveStrokeOrderSVG("<svg>1</svg>", "stroke_你_ABCDEF01.svg"), "stroke_你_ABCDEF01.svg");
        QCOMPARE(cache.saveStrokeOrderSVG("<svg>2</svg>", "stroke_你_ABCDEF01.svg"), "stroke_你_ABCDEF01.svg");
        QCOMPARE(readFile(cache.filePath("stroke_你_ABCDEF01.svg")), "<svg>2</svg>");
        // This variant is awaited, while saveStrokeOrderSVG returns its name directly. The "ü"
        // shows that the text is written as UTF-8.
        QCOMPARE(await(cache.saveSVG("<svg>ü</svg>", "abc-O.svg")), "abc-O.svg");
        QCOMPARE(readFile(cache.filePath("abc-O.svg")), QString("<svg>ü</svg>").toUtf8());
    }

    void svgNamesThatLeaveTheFolderAreRefused_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("parent") << "../escape.svg";
        QTest::newRow("sub-folder") << "a/b.svg";
        QTest::newRow("backslash") << "a\\b.svg";
        QTest::newRow("hidden") << ".hidden.svg";
        QTest::newRow("NUL") << QString("a") + QChar(0) + "b.svg";
        QTest::newRow("empty") << "";
        // The name is maxNameBytes - 3 letters plus the four bytes of ".svg", so it is exactly one
        // byte too long.
        QTest::newRow("past the bound of a name") << QString(MediaCacheService::maxNameBytes - 3, u'a') + ".svg";
    }

    void svgNamesThatLeaveTheFolderAreRefused()
    {
        QFETCH(QString, name);
        QTemporaryDir folder;
        MediaCacheService cache(folder.filePath("media"));
        // saveStrokeOrderSVG throws straight out of the call, whereas the error of saveSVG comes
        // through the awaited result, so the two are checked in different ways.
        const auto saveStroke = [&] { (void)cache.saveStrokeOrderSVG("<svg/>", name); };
        QVERIFY_THROWS_EXCEPTION(MediaCacheError, saveStroke());
        (void)awaitError<MediaCacheError>(cache.saveSVG("<svg/>", name));
        // Both levels are listed: "../escape.svg" would land in the outer folder, the hidden name
        // in the media folder itself.
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
        QCOMPARE(QDir(folder.filePath("media")).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    void theFolderIsMadeWithItsParents()
    {
        QTemporaryDir folder;
        // None of the three levels exists yet, and no file is cached: the constructor alone must
        // make them all.
        MediaCacheService cache(folder.filePath("a/b/CardoraLangMedia"));
        QVERIFY(QFileInfo(cache.cacheDirectory()).isDir());
    }
};

// The class is defined in a source file, so the moc code for its Q_OBJECT is included here, after
// the definition it needs.
CARDORA_TEST(MediaCacheTest)
#include "MediaCacheTest.moc"
