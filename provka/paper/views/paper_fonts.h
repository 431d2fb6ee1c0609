#pragma once
// Fonts of the question views.
#include <QFont>

namespace provka {

QFont ViewBaseFont();        // Tahoma, 16 px: every view
QFont PictureButtonFont();   // Tahoma, 12 px: the "原图" buttons
QFont PictureCaptionFont();  // "宋体", 14 px: the "（题干图片）" caption
QFont ExamTitleFont();       // "宋体", 20 pt: the exam name above the paper
QFont HeadingFont();         // section headings of the paper and the navigation

}  // namespace provka
