#pragma once

#include <QColor>
#include <QProxyStyle>

namespace kvetlor {

// The windows' look over Fusion, all in one place: a flat drop-down list in its own colours
// whose list opens below it, group boxes with their caption in the frame line and nothing
// painted inside, radio buttons that take a click anywhere in their rectangle, the disabled
// state of controls that have colours of their own, and a focus mark that can be seen.
class FormStyle : public QProxyStyle {
    Q_OBJECT

public:
    FormStyle();

    // Makes FormStyle the application's style, once.
    static void Install();

    // The colour a control that has colour of its own shows while disabled.
    static QColor Disabled(const QColor& colour);
    // The focus mark's colour over under: black, or white where black would not stand out.
    static QColor FocusColour(const QColor& under);
    // Width of the focus mark in pixels.
    static constexpr int FocusWidth = 2;

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                            QPainter* painter, const QWidget* widget = nullptr) const override;
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl sub,
                         const QWidget* widget = nullptr) const override;
    QRect subElementRect(SubElement element, const QStyleOption* option,
                         const QWidget* widget = nullptr) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;
    int styleHint(StyleHint hint, const QStyleOption* option = nullptr,
                  const QWidget* widget = nullptr,
                  QStyleHintReturn* returnData = nullptr) const override;
};

} // namespace kvetlor
