#include "ui/FormStyle.h"

#include "ui/Look.h"

#include <QApplication>
#include <QPainter>
#include <QPen>
#include <QStyleFactory>
#include <QStyleOption>

namespace kvetlor {

FormStyle::FormStyle()
    : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

void FormStyle::Install() {
    if (qobject_cast<FormStyle*>(QApplication::style()) == nullptr)
        QApplication::setStyle(new FormStyle);
}

QColor FormStyle::Disabled(const QColor& colour) {
    // Halfway to mid grey: the control's own colour still shows, but dull.
    const QColor grey(128, 128, 128);
    return QColor((colour.red() + grey.red()) / 2, (colour.green() + grey.green()) / 2,
                  (colour.blue() + grey.blue()) / 2);
}

QColor FormStyle::FocusColour(const QColor& under) {
    // 3:1, the least contrast a focus mark needs against what it is drawn on.
    return ContrastRatio(Qt::black, under) >= 3 ? QColor(Qt::black) : QColor(Qt::white);
}

namespace {

// A solid ring just inside rect: Fusion's own mark is a pale dotted line or a tint of the
// highlight colour, and only after a key has moved the focus, so at first it shows nothing.
void DrawFocusRing(QPainter& painter, const QRect& rect, const QColor& under) {
    painter.save();
    QPen pen(FormStyle::FocusColour(under), FormStyle::FocusWidth);
    pen.setJoinStyle(Qt::MiterJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    const int inset = FormStyle::FocusWidth / 2;
    painter.drawRect(QRectF(rect).adjusted(inset, inset, -inset, -inset));
    painter.restore();
}

} // namespace

void FormStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option,
                              QPainter* painter, const QWidget* widget) const {
    if (element == PE_FrameFocusRect) {
        // Inside a push button or the list the mark lies on the button's face; around a radio
        // button's text, on the window.
        const bool onFace =
            widget != nullptr && (widget->inherits("QPushButton") || widget->inherits("QComboBox"));
        DrawFocusRing(*painter, option->rect,
                      option->palette.color(onFace ? QPalette::Button : QPalette::Window));
        return;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
    if (element == PE_PanelLineEdit && (option->state & State_HasFocus))
        DrawFocusRing(*painter, option->rect, option->palette.color(QPalette::Base));
}

void FormStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                            const QWidget* widget) const {
    // The frame around a focused photograph: the same ring, on the window's colour.
    if (element == CE_FocusFrame) {
        DrawFocusRing(*painter, option->rect, option->palette.color(QPalette::Window));
        return;
    }
    QProxyStyle::drawControl(element, option, painter, widget);
    // Fusion tells a focused button only by a tint of its frame.
    if (element == CE_PushButtonBevel && (option->state & State_HasFocus))
        DrawFocusRing(*painter, option->rect.adjusted(2, 2, -2, -2),
                      option->palette.color(QPalette::Button));
}

void FormStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                   QPainter* painter, const QWidget* widget) const {
    if (control == CC_ComboBox) {
        const auto* combo = qstyleoption_cast<const QStyleOptionComboBox*>(option);
        if (combo != nullptr && !combo->editable) {
            // Flat in the list's own button colour, not Fusion's pale gradient.
            painter->save();
            painter->fillRect(option->rect, option->palette.color(QPalette::Button));
            painter->setPen(option->palette.color(QPalette::Dark));
            painter->drawRect(option->rect.adjusted(0, 0, -1, -1));
            QStyleOption arrow = *option;
            arrow.rect = subControlRect(CC_ComboBox, option, SC_ComboBoxArrow, widget);
            drawPrimitive(PE_IndicatorArrowDown, &arrow, painter, widget);
            if (option->state & State_HasFocus) {
                QStyleOptionFocusRect focus;
                focus.QStyleOption::operator=(*option);
                focus.rect = subControlRect(CC_ComboBox, option, SC_ComboBoxEditField, widget);
                drawPrimitive(PE_FrameFocusRect, &focus, painter, widget);
            }
            painter->restore();
            return;
        }
    }
    if (control == CC_GroupBox) {
        const auto* box = qstyleoption_cast<const QStyleOptionGroupBox*>(option);
        if (box != nullptr) {
            // An etched frame, the caption on its top line over the window's colour, and the
            // inside left to the parent's background.
            painter->save();
            const QRect frame = subControlRect(CC_GroupBox, option, SC_GroupBoxFrame, widget);
            painter->setPen(option->palette.color(QPalette::Dark));
            painter->drawRect(frame.adjusted(0, 0, -2, -2));
            painter->setPen(option->palette.color(QPalette::Light));
            painter->drawRect(frame.adjusted(1, 1, -1, -1));
            if (!box->text.isEmpty()) {
                const QRect label = subControlRect(CC_GroupBox, option, SC_GroupBoxLabel, widget);
                painter->fillRect(label, option->palette.color(QPalette::Window));
                drawItemText(painter, label,
                             Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic,
                             option->palette, option->state & State_Enabled, box->text,
                             QPalette::WindowText);
            }
            painter->restore();
            return;
        }
    }
    QProxyStyle::drawComplexControl(control, option, painter, widget);
}

QRect FormStyle::subControlRect(ComplexControl control, const QStyleOptionComplex* option,
                                SubControl sub, const QWidget* widget) const {
    if (control == CC_GroupBox) {
        const auto* box = qstyleoption_cast<const QStyleOptionGroupBox*>(option);
        if (box != nullptr &&
            (sub == SC_GroupBoxFrame || sub == SC_GroupBoxLabel || sub == SC_GroupBoxContents)) {
            const QFontMetrics metrics = box->fontMetrics;
            const int captionHeight = box->text.isEmpty() ? 0 : metrics.height();
            const QRect frame = option->rect.adjusted(0, captionHeight / 2, 0, 0);
            switch (sub) {
            case SC_GroupBoxFrame:
                return frame;
            case SC_GroupBoxLabel:
                return {option->rect.left() + 8, option->rect.top(),
                        metrics.horizontalAdvance(box->text) + 1, captionHeight};
            default:
                return frame.adjusted(2, 2 + captionHeight / 2, -2, -2);
            }
        }
    }
    return QProxyStyle::subControlRect(control, option, sub, widget);
}

QRect FormStyle::subElementRect(SubElement element, const QStyleOption* option,
                                const QWidget* widget) const {
    // The whole control takes the click, not only its circle and text.
    if (element == SE_RadioButtonClickRect || element == SE_CheckBoxClickRect)
        return option->rect;
    return QProxyStyle::subElementRect(element, option, widget);
}

int FormStyle::pixelMetric(PixelMetric metric, const QStyleOption* option,
                           const QWidget* widget) const {
    // A focus frame lies just outside what it marks, as wide as the ring.
    if (metric == PM_FocusFrameHMargin || metric == PM_FocusFrameVMargin)
        return FocusWidth;
    return QProxyStyle::pixelMetric(metric, option, widget);
}

int FormStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                         QStyleHintReturn* returnData) const {
    // An open list drops down below its box instead of being laid over it at the chosen entry.
    if (hint == SH_ComboBox_Popup)
        return 0;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

} // namespace kvetlor
