#pragma once
// Placing the controls of a view: the stem with or without its picture,
// the two-column option grid, the essay box, the blank boxes, and the
// review additions (answer label, reference box, analysis).
#include "provka/paper/model/question_data.h"

#include <QSize>

namespace provka {

class QuestionFra;

// Where a view puts its stem picture: the stem's width and the panel's left
// edge, both as "area width minus".
struct PictureRule {
    int stemWidthCut;
    int panelLeftCut;
};

constexpr PictureRule kSinglePictures{243, 253};   // single choice, case sub-questions
constexpr PictureRule kOtherPictures{210, 250};    // multiple, true/false, essay, blank
constexpr PictureRule kMaterialPictures{250, 250}; // case material

// Option rules of a choice view: the size of an image option's control and
// how much narrower right-column text options measure beside a stem picture.
struct OptionRule {
    QSize imageControl;
    int rightColumnCut;
};

constexpr OptionRule kRadioOptions{QSize(50, 20), 203};
constexpr OptionRule kCheckOptions{QSize(50, 15), 170};

class ViewLayout {
public:
    ViewLayout(QuestionFra *view, int areaWidth, const BuildFlags &flags);

    int areaWidth() const { return m_w; }
    bool hasStemPicture() const;

    // Stem at left 10, top 5, width W - 40; with a picture at top 1, width
    // W - cut, the panel at its right and the caption under the panel.
    // Returns the stem's bottom.
    int placeStem(const PictureRule &rule);
    // The case material's stem: as placeStem, but without a picture the
    // image variant places it at left 50, width W - 80.
    int placeMaterialStem();
    // Option controls in two columns from `top`; returns the last row's bottom.
    int placeOptions(int top, const OptionRule &rule);
    // The essay box at left 20, `top`, `width` x 80; returns its bottom.
    int placeEssayBox(int top, int width);
    // The blank boxes, four per row; returns the last row's bottom.
    int placeBlanks(int top);

    // Answer label 10 px below `bottom`, shown in review; returns where the
    // view ends (10 px below the label in review, below `bottom` otherwise).
    int placeAnswerLabel(int bottom);
    // The reference box (review only) at `left`, 10 px below `bottom`;
    // returns where the view ends.
    int placeReferenceBox(int bottom, int left, int width);
    // The analysis (review with sfxsjx "1") 10 px below `bottom`, or the
    // view's end unchanged.
    int placeAnalysis(int bottom, int left, int width);

    // Sets the view's frame: left 10, width W - 30, height `end` (at least
    // what the stem picture and its caption need).
    void finish(int end);

private:
    QuestionFra *m_view;
    int m_w;
    BuildFlags m_flags;
    int m_answerLabelBottom = -1;
    int m_pictureBottom = 0;
};

}  // namespace provka
