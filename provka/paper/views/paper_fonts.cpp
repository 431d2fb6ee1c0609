/*
 * Makes a new font on each call, sized in pixels except for the exam title, whose point size
 * follows the screen's DPI.
 */
#include "provka/paper/views/paper_fonts.h"

namespace provka {

namespace {

QFont Pixels(const QString &family, int px)
{
    QFont font(family);
    font.setPixelSize(px);
    return font;
}

}  // namespace

QFont ViewBaseFont() { return Pixels(QStringLiteral("Tahoma"), 16); }
QFont PictureButtonFont() { return Pixels(QStringLiteral("Tahoma"), 12); }
QFont PictureCaptionFont() { return Pixels(QStringLiteral("宋体"), 14); }

QFont ExamTitleFont()
{
    QFont font(QStringLiteral("宋体"));
    font.setPointSize(20);
    return font;
}

QFont HeadingFont()
{
    // Derived from the base font, so a new family or size there changes the headings too.
    QFont font = ViewBaseFont();
    font.setBold(true);
    return font;
}

}  // namespace provka
