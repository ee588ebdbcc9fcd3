#include "platform/modules/OcrTesseractRecognizer.h"

#include "base/Errors.h"
#include "base/Log.h"
#include "platform/OcrPlanner.h"

#include <QElapsedTimer>
#include <QPainter>

#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>
#include <tesseract/resultiterator.h>

// The engine's OpenMP library, when it has one: weak, so that an engine
// built without it needs nothing here.
extern "C" __attribute__((weak, visibility("default"))) void omp_set_max_active_levels(int levels);

namespace cardora {

namespace {
constexpr float minimumWordConfidence = 45.0f;
constexpr float minimumLineConfidence = 60.0f;
constexpr float shortLineConfidence = 85.0f;
// A first reading this sure needs no second look.
constexpr float wellReadConfidence = 85.0f;
// Words further apart than this many line heights are separate labels.
constexpr double labelGap = 1.5;
// White paper kept around a spot of the mosaic when it is read.
constexpr int mosaicMargin = 8;

bool keepsEdge(QChar c)
{
    return c.isLetterOrNumber() || QStringLiteral("()[]%°+").contains(c);
}

// What a stopped recognition says at its end, before its page is let go
// (a good part of a second for a large page under a sanitizer).
[[noreturn]] void stop(int wordsAfterStop)
{
    logLineFromAnyThread(QStringLiteral("🔍 Recognition stopped: %1 words read after the stop").arg(wordsAfterStop));
    throw PlatformError(QStringLiteral("Text recognition was stopped"));
}

// The engine reads on the thread that calls it and makes none of its own.
// Its OpenMP team (three threads more at its first page) would be threads
// made after cardora's start, and OpenMP ends the whole process when the
// system refuses one; on a busy machine the team is slower besides. No
// parallel region the calling thread opens is active: the engine's own
// thread counts outweigh omp_set_num_threads, and OMP_THREAD_LIMIT is read
// once, as the library is loaded with Qt's hashing library before main.
// The setting is the calling thread's own.
void oneThreadOfItsOwn()
{
    if (omp_set_max_active_levels)
        omp_set_max_active_levels(0);
}

int letterCount(const QString& text)
{
    int count = 0;
    for (const QChar c : text)
        count += c.isLetterOrNumber() ? 1 : 0;
    return count;
}

} // namespace

OcrTesseractRecognizer::OcrTesseractRecognizer() = default;

OcrTesseractRecognizer::~OcrTesseractRecognizer()
{
    if (m_api)
        m_api->End();
}

tesseract::TessBaseAPI& OcrTesseractRecognizer::engine()
{
    if (!m_api) {
        m_api = std::make_unique<tesseract::TessBaseAPI>();
        // Loading the language model takes long: once per recognizer.
        if (m_api->Init(nullptr, "eng", tesseract::OEM_LSTM_ONLY) != 0) {
            m_api.reset();
            throw PlatformError(QStringLiteral("The English text recognition data could not be loaded"));
        }
        m_api->SetPageSegMode(tesseract::PSM_SPARSE_TEXT);
        // Light text on dark ground is read from the mosaic; a second try of
        // every doubtful line inverted only costs time.
        m_api->SetVariable("tessedit_do_invert", "0");
        // Paragraphs, which labels need none of, are found from the layout
        // before the words: found after them, where no stop is asked, they
        // held a quit for seconds on a page of many labels.
        m_api->SetVariable("paragraph_text_based", "0");
    }
    return *m_api;
}

QString OcrTesseractRecognizer::cleanedWord(const QString& word, bool front, bool back)
{
    qsizetype start = 0;
    qsizetype end = word.size();
    while (front && start < end && !keepsEdge(word.at(start)))
        ++start;
    while (back && end > start && !keepsEdge(word.at(end - 1)))
        --end;
    const QString cleaned = word.mid(start, end - start);
    return letterCount(cleaned) > 0 ? cleaned : QString();
}

bool OcrTesseractRecognizer::believable(const Line& line)
{
    if (line.text.isEmpty() || line.confidence < minimumLineConfidence)
        return false;
    return letterCount(line.text) > 2 || line.confidence >= shortLineConfidence;
}

QList<OcrTesseractRecognizer::Line> OcrTesseractRecognizer::pass(const QImage& gray, int resolution, bool tellFirstWord,
                                                                 const QList<QRect>& blocks)
{
    if (m_cancelled.load())
        stop(0);
    tesseract::TessBaseAPI& api = engine();
    api.SetImage(gray.constBits(), gray.width(), gray.height(), 1, int(gray.bytesPerLine()));
    api.SetSourceResolution(resolution);
    // Each block is one label where the planner put it: the page's layout
    // analysis, a good part of a sparse pass, has nothing to find there.
    api.SetPageSegMode(blocks.isEmpty() ? tesseract::PSM_SPARSE_TEXT : tesseract::PSM_SINGLE_BLOCK);
    struct SparseAgain {
        tesseract::TessBaseAPI& api;
        ~SparseAgain()
        {
            api.Clear();
            api.SetPageSegMode(tesseract::PSM_SPARSE_TEXT);
        }
    } sparseAgain{api};
    QList<Line> lines;
    if (blocks.isEmpty()) {
        readPage(lines, tellFirstWord);
        return lines;
    }
    for (const QRect& block : blocks) {
        if (m_cancelled.load())
            stop(0);
        const QRect inside = block.intersected(gray.rect());
        if (inside.isEmpty())
            continue;
        api.SetRectangle(inside.x(), inside.y(), inside.width(), inside.height());
        readPage(lines, false);
    }
    return lines;
}

void OcrTesseractRecognizer::readPage(QList<Line>& lines, bool tellFirstWord)
{
    tesseract::TessBaseAPI& api = engine();
    // Asked before every word: a quit does not wait for the page. The page's
    // layout before its first word cannot stop; from its first word on the
    // recognition can, and says so once. The word under way when the stop
    // comes is finished; a word asked about after the answer to stop is one
    // the engine went on to read.
    struct Watch {
        std::atomic<bool>* cancelled;
        bool tellFirstWord;
        bool toldToStop = false;
        int wordsAfterStop = 0;
    } watch{&m_cancelled, tellFirstWord};
    tesseract::ETEXT_DESC monitor;
    monitor.cancel = [](void* watched, int) {
        auto* watch = static_cast<Watch*>(watched);
        if (std::exchange(watch->tellFirstWord, false))
            logLineFromAnyThread(QStringLiteral("   Reading the words"));
        if (!watch->cancelled->load())
            return false;
        if (std::exchange(watch->toldToStop, true))
            ++watch->wordsAfterStop;
        return true;
    };
    monitor.cancel_this = &watch;
    const int failed = api.Recognize(&monitor);
    if (m_cancelled.load())
        stop(watch.wordsAfterStop);
    if (failed != 0)
        throw PlatformError(QStringLiteral("Text recognition failed on this image"));

    struct Open {
        QStringList words;
        QRect box;
        float confidenceSum = 0;
        int count = 0;
    } open;
    auto close = [&lines, &open] {
        if (open.count > 0) {
            // Marks left by a leader line or arrow sit at the ends of a line;
            // stops and commas inside it are the label's own.
            open.words.first() = cleanedWord(open.words.first(), true, false);
            open.words.last() = cleanedWord(open.words.last(), false, true);
            Line line{open.words.join(QLatin1Char(' ')), open.box, open.confidenceSum / float(open.count)};
            if (believable(line))
                lines.append(line);
        }
        open = Open();
    };

    // Walked in layout order: the iterator's reading order costs a walk
    // over the page's blocks at every word (seconds on a page of many
    // labels), and English labels read left to right either way.
    std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
    if (it) {
        do {
            if (m_cancelled.load())
                stop(0);
            if (it->PageIterator::IsAtBeginningOf(tesseract::RIL_TEXTLINE))
                close();
            std::unique_ptr<char[]> raw(it->LTRResultIterator::GetUTF8Text(tesseract::RIL_WORD));
            int left = 0, top = 0, right = 0, bottom = 0;
            const float confidence = it->Confidence(tesseract::RIL_WORD);
            if (raw && confidence >= minimumWordConfidence
                && it->BoundingBox(tesseract::RIL_WORD, &left, &top, &right, &bottom)) {
                // Words of marks alone are the ends of lines and arrows.
                const QString word = cleanedWord(QString::fromUtf8(raw.get()), false, false);
                const QRect box(left, top, right - left, bottom - top);
                if (!word.isEmpty()) {
                    if (open.count > 0 && box.left() - open.box.right() > open.box.height() * labelGap)
                        close();
                    open.words.append(word);
                    open.box = open.count > 0 ? open.box.united(box) : box;
                    open.confidenceSum += confidence;
                    ++open.count;
                }
            }
        } while (it->PageIterator::Next(tesseract::RIL_WORD));
    }
    close();
}

void OcrTesseractRecognizer::cancel()
{
    m_cancelled.store(true);
}

QList<RecognizedText> OcrTesseractRecognizer::recognize(const QImage& image)
{
    if (image.isNull() || image.width() == 0 || image.height() == 0)
        return {};
    oneThreadOfItsOwn();
    // Transparent parts count as white paper.
    QImage flattened(image.size(), QImage::Format_RGB32);
    flattened.fill(Qt::white);
    {
        QPainter painter(&flattened);
        painter.drawImage(0, 0, image);
    }
    const QImage gray = flattened.convertToFormat(QImage::Format_Grayscale8);

    // Where the time goes, one line a picture: the whole picture, the
    // planning, and the closer look at the spots.
    QElapsedTimer clock;
    clock.start();
    QList<Line> lines = pass(gray, 72, true);
    const qint64 wholeMs = clock.restart();
    QList<QRect> wellRead;
    QList<QRect> read;
    for (const Line& line : lines)
        (line.confidence >= wellReadConfidence ? wellRead : read).append(line.box);
    // A large picture keeps the planner busy for seconds: it watches the stop too.
    const OcrPlanner::Plan plan = OcrPlanner::plan(gray, wellRead, read, &m_cancelled);
    if (m_cancelled.load())
        stop(0);
    const qint64 planMs = clock.restart();
    if (!plan.mosaic.isNull()) {
        QList<QRect> blocks;
        for (const OcrPlanner::Spot& spot : plan.spots)
            blocks.append(spot.slot.adjusted(-mosaicMargin, -mosaicMargin, mosaicMargin, mosaicMargin));
        for (const Line& extra : pass(plan.mosaic, 144, false, blocks)) {
            const int spot = OcrPlanner::spotAt(plan, extra.box);
            if (spot < 0)
                continue;
            Line line = extra;
            line.box = OcrPlanner::toDiagram(plan.spots.at(spot), extra.box);
            // The closer look replaces what the first pass read there,
            // unless the first pass was surer.
            bool surer = false;
            QList<int> covered;
            for (int i = 0; i < lines.size(); ++i) {
                if (OcrPlanner::overlapOfSmaller(lines.at(i).box, line.box) > 0.3) {
                    covered.append(i);
                    surer = surer || lines.at(i).confidence > line.confidence + 5;
                }
            }
            if (surer)
                continue;
            for (auto i = covered.rbegin(); i != covered.rend(); ++i)
                lines.removeAt(*i);
            lines.append(line);
        }
    }
    logLineFromAnyThread(QStringLiteral("   Read the whole picture in %1 ms, planned in %2 ms, looked again at %3 spots "
                                        "(a %4x%5 mosaic) in %6 ms")
                             .arg(wholeMs)
                             .arg(planMs)
                             .arg(plan.spots.size())
                             .arg(plan.mosaic.width())
                             .arg(plan.mosaic.height())
                             .arg(clock.elapsed()));

    QList<RecognizedText> found;
    for (const Line& line : lines) {
        // To a bottom-left origin.
        const double y = double(image.height()) - double(line.box.top() + line.box.height());
        found.append({line.text, QRectF(line.box.left(), y, line.box.width(), line.box.height())});
    }
    return found;
}

} // namespace cardora
