#pragma once

#include <QPointer>
#include <QStringList>
#include <QWidget>

class QVariantAnimation;

namespace cardora {

// A key combination as a row of key caps. While pulsing, the row swings
// between its resting look and a dimmed (60 %), enlarged (105 %) look, 0.8 s
// each way; a row first shown pulsing rests in the pulsing look until the
// flag changes.
class KeyboardShortcutDisplay : public QWidget {
    Q_OBJECT
public:
    explicit KeyboardShortcutDisplay(const QStringList& keys = {}, bool isPulsing = false, QWidget* parent = nullptr);

    QStringList keys() const { return m_keys; }
    bool isPulsing() const { return m_isPulsing; }
    void setPulsing(bool pulsing);

    // 0 = resting look, 1 = pulsing look; the opacity and scale follow it.
    qreal pulseProgress() const { return m_progress; }
    qreal rowOpacity() const { return 1.0 - 0.4 * m_progress; }
    qreal rowScale() const { return 1.0 + 0.05 * m_progress; }
    // Whether the swing is running.
    bool isSwinging() const;

    // Where each cap is drawn at rest, in widget coordinates.
    QList<QRect> capRects() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QSize capSize(const QString& key) const;
    void setProgress(qreal progress);
    void swingTowards(qreal target);

    QStringList m_keys;
    bool m_isPulsing;
    qreal m_progress;
    QPointer<QVariantAnimation> m_animation;
};

} // namespace cardora
