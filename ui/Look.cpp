#include "ui/Look.h"

#include "ui/FormStyle.h"

#include <QFile>
#include <QPixmap>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace kvetlor {

QFont PixelFont(const QString& family, int pixels, bool boldItalic) {
    QFont font(family);
    font.setPixelSize(pixels);
    font.setBold(boldItalic);
    font.setItalic(boldItalic);
    return font;
}

QFont TimesBoldItalic() {
    return PixelFont(QStringLiteral("Times New Roman"), 16, true);
}

void SetColours(QWidget& widget,
                std::initializer_list<std::pair<QPalette::ColorRole, QColor>> roles) {
    QPalette colours = widget.palette();
    for (const auto& [role, colour] : roles) {
        colours.setColor(QPalette::Active, role, colour);
        colours.setColor(QPalette::Inactive, role, colour);
        colours.setColor(QPalette::Disabled, role, FormStyle::Disabled(colour));
    }
    widget.setPalette(colours);
}

namespace {

// Relative luminance: 0 for black, 1 for white.
double Luminance(const QColor& colour) {
    const auto linear = [](double c) {
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) +
           0.0722 * linear(colour.blueF());
}

} // namespace

double ContrastRatio(const QColor& a, const QColor& b) {
    const double la = Luminance(a);
    const double lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// A dark theme's button (about 2:1 against black) gives way to the light face.
QColor QuizButtonFace(const QColor& system) {
    return ContrastRatio(Qt::black, system) >= 4.5 ? system : QColor(240, 240, 240);
}

namespace {

// A picture of the program's resources, read by its data: given a file name, Qt's icon code
// would also look for that name in the working directory, which may be a folder that does not
// answer.
QPixmap ResourcePixmap(const QString& name) {
    QFile file(name);
    QPixmap pixmap;
    if (file.open(QIODevice::ReadOnly))
        pixmap.loadFromData(file.readAll());
    return pixmap;
}

} // namespace

QIcon MainIcon() {
    QIcon icon(ResourcePixmap(QStringLiteral(":/MAINICON")));
    // The same drawing at the other sizes desktops use, rendered at build time.
    for (const int size : {16, 22, 24, 48, 64, 128, 256})
        icon.addPixmap(ResourcePixmap(QStringLiteral(":/icons/%1.png").arg(size)));
    return icon;
}

} // namespace kvetlor
