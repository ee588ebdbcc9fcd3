#include "language_cards/JsonLineReader.h"

#include "base/Log.h"

#include <QJsonDocument>

namespace cardora {

QList<QJsonObject> JsonLineReader::feed(const QByteArray& bytes)
{
    QList<QJsonObject> objects;
    qsizetype start = 0;
    while (start < bytes.size()) {
        const qsizetype newline = bytes.indexOf('\n', start);
        const qsizetype end = newline < 0 ? bytes.size() : newline;
        if (!m_skippingLongLine) {
            if (m_pending.size() + (end - start) > maxLineBytes) {
                logLine(QStringLiteral("⚠️ [Browser] Dropped an event line over %1 bytes").arg(maxLineBytes));
                m_pending.clear();
                m_skippingLongLine = true;
            } else {
                m_pending.append(bytes.constData() + start, end - start);
            }
        }
        if (newline < 0)
            break;
        if (!m_skippingLongLine) {
            const QJsonDocument document = QJsonDocument::fromJson(m_pending);
            if (document.isObject())
                objects << document.object();
        }
        m_pending.clear();
        m_skippingLongLine = false;
        start = newline + 1;
    }
    return objects;
}

void JsonLineReader::clear()
{
    m_pending.clear();
    m_skippingLongLine = false;
}

} // namespace cardora
