#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QPalette>
#include <QString>
#include <initializer_list>
#include <utility>

class QWidget;

// The windows' colours, fonts and icon.
namespace kvetlor {

inline constexpr QColor Orange{255, 168, 0};

// A font by family name at a pixel size, optionally bold italic.
QFont PixelFont(const QString& family, int pixels, bool boldItalic);
QFont TimesBoldItalic();

// Sets the given colour roles of widget's palette, dulled while the widget is disabled; the
// others stay inherited.
void SetColours(QWidget& widget,
                std::initializer_list<std::pair<QPalette::ColorRole, QColor>> roles);

// The contrast ratio of two colours as WCAG defines it: 1 for equal colours, 21 for black on
// white.
double ContrastRatio(const QColor& a, const QColor& b);

// The face of the quiz button, whose text is black: the system's button colour while black reads
// on it (4.5:1, the least for text), else the light face the black text was chosen for.
QColor QuizButtonFace(const QColor& system);

// The program's icon, MAINICON.
QIcon MainIcon();

} // namespace kvetlor
