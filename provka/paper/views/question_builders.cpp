/*
 * Turns question data into finished but still hidden views. Build creates each view and passes it
 * to LayOutView, which picks a layout by the view's kind. That layout drives a ViewLayout from the
 * stem down through inputs, reference box and analysis, each step starting from the bottom edge an
 * earlier one returned, until finish closes the view. The public builders share this one body, so
 * the type code only selects the entry point.
 */
#include "provka/paper/views/question_builders.h"

#include "provka/paper/views/question_views.h"
#include "provka/paper/views/scroll_box.h"
#include "provka/paper/views/view_layout.h"

#include <QLabel>

namespace provka {

namespace {

// Shared by all views with option buttons. `analysisCut` is the width taken from the analysis when
// there is a stem picture; without one the cut is 50.
void LayOutChoice(ViewLayout &layout, const PictureRule &pictures, const OptionRule &options, int analysisCut)
{
    const int stemBottom = layout.placeStem(pictures);
    const int lastRow = layout.placeOptions(stemBottom + 10, options);
    int end = layout.placeAnswerLabel(lastRow);
    const int w = layout.areaWidth();
    // In an area 900 wide, a cut of 253 gives an analysis 647 wide beside a stem picture and 850
    // without one. Case sub-questions pass 50 and get 850 either way.
    end = layout.placeAnalysis(end, 20, layout.hasStemPicture() ? w - analysisCut : w - 50);
    layout.finish(end);
}

void LayOutEssay(ViewLayout &layout, QuestionFra *view)
{
    const int w = layout.areaWidth();
    const bool picture = layout.hasStemPicture();
    const int stemBottom = layout.placeStem(kOtherPictures);
    const int width = picture ? w - 270 : w - 60;
    const int boxBottom = layout.placeEssayBox(stemBottom + 10, width);
    layout.placeAnswerLabel(boxBottom);
    // Hidden after placeAnswerLabel, so this holds whatever that call did to its visibility. The
    // label takes no room: the reference box starts at the essay box's bottom.
    view->lblDaAn->hide();
    int end = layout.placeReferenceBox(boxBottom, 20, width);
    // An unchanged bottom means that no reference box took up space. The extra 10 then keeps a gap
    // under the essay box: 300 becomes 310.
    if (end == boxBottom)
        end += 10;
    end = layout.placeAnalysis(end, 20, picture ? w - 243 : w - 40);
    layout.finish(end);
}

// Follows the steps of LayOutEssay with blanks in place of the essay box. Beside a stem picture
// the reference box is w - 250 wide instead of w - 270, so 650 rather than 630 in an area of 900.
void LayOutBlanks(ViewLayout &layout, QuestionFra *view)
{
    const int w = layout.areaWidth();
    const bool picture = layout.hasStemPicture();
    const int stemBottom = layout.placeStem(kOtherPictures);
    const int lastRow = layout.placeBlanks(stemBottom + 10);
    layout.placeAnswerLabel(lastRow);
    view->lblDaAn->hide();
    int end = layout.placeReferenceBox(lastRow, 20, picture ? w - 250 : w - 60);
    if (end == lastRow)
        end += 10;
    end = layout.placeAnalysis(end, 20, picture ? w - 243 : w - 40);
    layout.finish(end);
}

// A case view takes one of several forms, tested in turn: material, check boxes, radio buttons,
// essay, or a bare stem. The material returns before placeStem because it has its own stem call
// and no inputs.
void LayOutCase(ViewLayout &layout, QuestionFra *view)
{
    const QuestionData &q = view->question();
    const int w = layout.areaWidth();
    if (q.isMaterial()) {
        const int stemBottom = layout.placeMaterialStem();
        layout.finish(stemBottom + 5);  // stem height + 10 with the stem at top 5
        return;
    }
    // Check-box sub-questions use the picture and option rules of multiple choice, radio ones
    // those of single choice.
    if (q.inputs == ChoiceInputs::Check) {
        LayOutChoice(layout, kOtherPictures, kCheckOptions, 50);
        return;
    }
    if (q.inputs == ChoiceInputs::Radio) {
        LayOutChoice(layout, kSinglePictures, kRadioOptions, 50);
        return;
    }
    const int stemBottom = layout.placeStem(kSinglePictures);
    if (!q.isEssay()) {  // a sub-type this client does not know: the stem only
        layout.finish(stemBottom + 10);
        return;
    }
    // Unlike in LayOutEssay, the width does not depend on a stem picture: an area of 900 gives 840
    // in both cases.
    const int boxBottom = layout.placeEssayBox(stemBottom + 10, w - 60);
    layout.placeAnswerLabel(boxBottom);
    view->lblDaAn->hide();
    int end = layout.placeReferenceBox(boxBottom, 20, w - 60);
    if (end == boxBottom)
        end += 10;
    end = layout.placeAnalysis(end, 20, w - 50);
    layout.finish(end);
}

ViewList Build(const QList<QuestionData> &questions, ScrollBox *area, const BuildFlags &flags)
{
    ViewList views;
    views.reserve(questions.size());
    for (const QuestionData &q : questions) {
        QuestionFra *view = CreateQuestionView(q, area->canvas());
        // Laid out while still hidden, so that BuildSections can stack the views by their final
        // heights.
        LayOutView(view, area->areaWidth(), flags);
        views.append(view);
    }
    return views;
}

}  // namespace

void LayOutView(QuestionFra *view, int areaWidth, const BuildFlags &flags)
{
    // The switch has no default: a new ViewKind needs a case here, or its views stay without a
    // layout.
    ViewLayout layout(view, areaWidth, flags);
    switch (view->kind()) {
    case ViewKind::DanXuan:
        LayOutChoice(layout, kSinglePictures, kRadioOptions, 253);
        break;
    case ViewKind::DuoXuan:
        LayOutChoice(layout, kOtherPictures, kCheckOptions, 253);
        break;
    case ViewKind::PanDuan:
        // True/false mixes the two rule sets: pictures as in multiple choice, options as in single
        // choice.
        LayOutChoice(layout, kOtherPictures, kRadioOptions, 253);
        break;
    case ViewKind::JianDa:
        LayOutEssay(layout, view);
        break;
    case ViewKind::TianKong:
        LayOutBlanks(layout, view);
        break;
    case ViewKind::AnLi:
        LayOutCase(layout, view);
        break;
    }
}

// This builder and the next five make the same call. What sets the types apart comes from the
// question data, so a change for one type belongs in its layout function.
ViewList BuildDanXuanViews(const QList<QuestionData> &questions, ScrollBox *area, const BuildFlags &flags)
{
    return Build(questions, area, flags);
}

ViewList BuildDuoXuanViews(const QList<QuestionData> &questions, ScrollBox *area, const BuildFlags &flags)
{
    return Build(questions, area, flags);
}

ViewList BuildPanDuanViews(const QList<QuestionData> &questions, ScrollBox *area, const BuildFlags &flags)
{
    return Build(questions, area, flags);
}

ViewList BuildJianDaViews(const QList<QuestionData> &questions, ScrollBox *area, const BuildFlags &flags)
{
    return Build(questions, area, flags);
}

ViewList BuildTianKongViews(const QList<QuestionData> &questions, ScrollBox *area, const BuildFlags &flags)
{
    return Build(questions, area, flags);
}

ViewList BuildAnLiViews(const QList<QuestionData> &questions, ScrollBox *area, const BuildFlags &flags)
{
    return Build(questions, area, flags);
}

ViewList BuildViewsOfType(int typeCode, const QList<QuestionData> &questions, ScrollBox *area,
                          const BuildFlags &flags)
{
    switch (typeCode) {
    case kDanXuan: return BuildDanXuanViews(questions, area, flags);
    // kBuDingXiang shares the multiple-choice builder, so seven type codes lead to six builders.
    case kDuoXuan:
    case kBuDingXiang: return BuildDuoXuanViews(questions, area, flags);
    case kPanDuan: return BuildPanDuanViews(questions, area, flags);
    case kJianDa: return BuildJianDaViews(questions, area, flags);
    case kTianKong: return BuildTianKongViews(questions, area, flags);
    case kAnLi: return BuildAnLiViews(questions, area, flags);
    }
    // An unknown type code gives an empty list, not an error.
    return {};
}

ViewList BuildViewsFromLines(int typeCode, const QStringList &lines, ScrollBox *area, const BuildFlags &flags)
{
    // All lines are read before the first view is made, so if ReadQuestion throws, no view is left
    // on the canvas.
    QList<QuestionData> questions;
    for (const QString &line : lines)
        questions.append(ReadQuestion(line, typeCode, flags));
    return BuildViewsOfType(typeCode, questions, area, flags);
}

}  // namespace provka
