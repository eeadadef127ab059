#include "ui/ScreenFit.h"

#include <QAbstractScrollArea>
#include <QFocusFrame>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QScrollArea>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace kvetlor {

namespace {

constexpr const char* SizedToText = "kvetlorSizedToText";

// A product that is whole in exact arithmetic (the room a factor was computed from) stays whole.
constexpr double Slack = 1e-9;

// Letters of both cases, with the diacritics of Czech, to measure a font's width by.
const QString& Sample() {
    static const QString sample = QStringLiteral(
        "Příliš žluťoučký kůň úpěl ďábelské ódy. ČIČORKA PESTRÁ, Začátečník 0123456789");
    return sample;
}

int Edge(int pixels, double scale) {
    return static_cast<int>(std::lround(pixels * scale));
}

} // namespace

double FitScale(QSize client, QMargins frame, QSize area) {
    if (client.isEmpty() || area.isEmpty())
        return 1.0;
    const int roomWidth = area.width() - frame.left() - frame.right();
    const int roomHeight = area.height() - frame.top() - frame.bottom();
    if (client.width() <= roomWidth && client.height() <= roomHeight)
        return 1.0;
    const double scale = std::min(static_cast<double>(roomWidth) / client.width(),
                                  static_cast<double>(roomHeight) / client.height());
    return std::clamp(scale, MinFitScale, 1.0);
}

int Scaled(int pixels, double scale) {
    return static_cast<int>(std::floor(pixels * scale + Slack));
}

QSize Scaled(QSize size, double scale) {
    return {Scaled(size.width(), scale), Scaled(size.height(), scale)};
}

QRect Scaled(const QRect& rect, double scale) {
    const int left = Edge(rect.left(), scale);
    const int top = Edge(rect.top(), scale);
    return {left, top, Edge(rect.left() + rect.width(), scale) - left,
            Edge(rect.top() + rect.height(), scale) - top};
}

int ScaledFontPixels(const QFont& design, double scale) {
    const QFontMetricsF designed(design);
    const double height = designed.height() * scale;
    const double width = designed.horizontalAdvance(Sample()) * scale;
    QFont font = design;
    int pixels = std::max(1, Scaled(design.pixelSize(), scale));
    for (; pixels > 1; --pixels) {
        font.setPixelSize(pixels);
        const QFontMetricsF metrics(font);
        if (metrics.height() <= height + Slack &&
            metrics.horizontalAdvance(Sample()) <= width + Slack)
            break;
    }
    return pixels;
}

QRect FitArea(const QScreen& screen) {
    const QRect area = screen.availableGeometry();
    return screen.devicePixelRatio() == 1.0 ? area : area.adjusted(0, 0, -1, -1);
}

bool RealScreen() {
    return QGuiApplication::platformName() != QLatin1String("offscreen");
}

void MarkSizedToText(QLabel& label) {
    label.setProperty(SizedToText, true);
}

void LayoutScale::apply(QWidget& window, double scale) {
    scale_ = scale;
    // The window's own font; its size is the window's business.
    scaleFont(window, record(window));
    visit(window, window);
}

// Parents before their children, so that a label is fitted to its text in the font it inherits
// at the new scale.
void LayoutScale::visit(QWidget& widget, QWidget& window) {
    QList<QWidget*> children;
    if (auto* scroll = qobject_cast<QScrollArea*>(&widget)) {
        // Its viewport and scroll bars are laid out by the scroll area; what it shows is placed
        // by the window.
        if (scroll->widget() != nullptr)
            children.push_back(scroll->widget());
    } else if (qobject_cast<QAbstractScrollArea*>(&widget) == nullptr) {
        children = widget.findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    }
    for (QWidget* child : children) {
        // Other windows are scaled by themselves; a focus frame follows what it marks.
        if (child->isWindow() || qobject_cast<QFocusFrame*>(child) != nullptr)
            continue;
        Placed& placed = record(*child);
        scaleFont(*child, placed);
        place(*child, placed);
        visit(*child, window);
    }
}

LayoutScale::Placed& LayoutScale::record(QWidget& widget) {
    auto found = records_.find(&widget);
    if (found != records_.end() && found->second.widget == &widget)
        return found->second;
    // First seen: what it is now is the designer's.
    Placed placed{&widget, widget.geometry(), widget.geometry(), QFont(), 0, 0};
    if (widget.testAttribute(Qt::WA_SetFont) && widget.font().pixelSize() > 0) {
        placed.designFont = widget.font();
        placed.placedFont = widget.font().pixelSize();
    }
    if (const auto* label = qobject_cast<const QLabel*>(&widget))
        placed.designMargin = label->margin();
    return records_.insert_or_assign(&widget, placed).first->second;
}

void LayoutScale::scaleFont(QWidget& widget, Placed& record) {
    if (record.placedFont == 0 || widget.font().pixelSize() != record.placedFont)
        return;
    QFont font = widget.font();
    font.setPixelSize(ScaledFontPixels(record.designFont, scale_));
    widget.setFont(font);
    record.placedFont = font.pixelSize();
}

void LayoutScale::place(QWidget& widget, Placed& record) {
    const QRect target = Scaled(record.design, scale_);
    if (auto* label = qobject_cast<QLabel*>(&widget))
        label->setMargin(Scaled(record.designMargin, scale_));
    if (widget.pos() == record.placed.topLeft())
        widget.move(target.topLeft());
    if (widget.property(SizedToText).toBool())
        widget.adjustSize();
    else if (widget.size() == record.placed.size())
        widget.resize(target.size());
    record.placed = widget.geometry();
}

} // namespace kvetlor
