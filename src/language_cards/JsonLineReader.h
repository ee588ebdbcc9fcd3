#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>

namespace cardora {

// Events of a helper process: one JSON object per line on its output. A line
// longer than the cap is dropped up to its end, so a helper that writes
// without line breaks cannot make the buffer grow without limit.
class JsonLineReader {
public:
    static constexpr qsizetype maxLineBytes = 256 * 1024;

    // The objects of the lines that bytes complete; other lines are skipped.
    QList<QJsonObject> feed(const QByteArray& bytes);
    void clear();

    qsizetype pendingBytes() const { return m_pending.size(); }

private:
    QByteArray m_pending;
    bool m_skippingLongLine = false;
};

} // namespace cardora
