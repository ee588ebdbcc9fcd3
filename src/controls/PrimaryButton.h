#pragma once

#include <QAbstractButton>
#include <QPointer>

class QVariantAnimation;

namespace cardora {

// The primary button look: white text on the accent colour, or, when
// secondary, accent text with a 2-pixel accent outline on a clear ground.
// While pressed it shrinks to 98 % and dims to 90 %, easing over 0.1 s.
class PrimaryButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit PrimaryButton(const QString& text = {}, bool isSecondary = false, QWidget* parent = nullptr);

    bool isSecondary() const { return m_isSecondary; }
    void setSecondary(bool secondary);
    // 0 = released look, 1 = pressed look (animated in between).
    qreal pressProgress() const { return m_pressProgress; }
    // Symbols drawn before and after the text, 6 apart from it, in the
    // text's colour; an empty name draws none.
    void setSymbols(const QString& leading, const QString& trailing);
    QString leadingSymbol() const { return m_leadingSymbol; }
    QString trailingSymbol() const { return m_trailingSymbol; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void animatePressed(bool pressed);

    bool m_isSecondary;
    QString m_leadingSymbol;
    QString m_trailingSymbol;
    qreal m_pressProgress = 0;
    QPointer<QVariantAnimation> m_animation;
};

} // namespace cardora
