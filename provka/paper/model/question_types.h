#pragma once
// The seven question types: codes, section titles, navigation titles,
// navigation tag bases, progress shares and the view class of each.
#include <QString>
#include <array>

namespace provka {

constexpr int kTypeCount = 7;
enum TypeCode : int {
    kDanXuan = 1,     // single choice
    kDuoXuan = 2,     // multiple choice
    kPanDuan = 3,     // true/false
    kJianDa = 4,      // essay
    kTianKong = 5,    // fill-in-the-blank
    kBuDingXiang = 6, // indefinite choice (shown as multiple choice)
    kAnLi = 7,        // case analysis
};

inline bool IsTypeCode(int code) { return code >= 1 && code <= kTypeCount; }
inline int TypeIndex(int code) { return code - 1; }

// The six view classes.
enum class ViewKind { DanXuan, DuoXuan, PanDuan, JianDa, TianKong, AnLi };
ViewKind ViewKindOfType(int code);
// "DanXuanFra", "DuoXuanFra", ...: the view's name is this + "_" + QuestionID.
QString ViewClassName(ViewKind kind);

// Section heading title after the numeral, for example "、单选题 (共 ".
QString SectionTitle(int code);
// Navigation heading title after the numeral, for example "、单选题".
QString NavigationTitle(int code);
// Navigation button tag base: 1000 single, 2000 multiple, 3000 true/false,
// 4000 essay, 5000 indefinite, 6000 fill-in-the-blank, 7000 case analysis.
int NavigationTagBase(int code);
// The type code a tag's thousands select; 0 when none.
int TypeOfNavigationTag(int tag);

// Progress share of the placed views of a section: 15 single and multiple,
// 5 true/false, indefinite and case, 2 essay, 3 fill-in-the-blank.
double PlacementShare(int code);
constexpr double kSortingShare = 40;    // spread over the question lines
constexpr double kRestoringShare = 10;  // spread over the question area's children

// Answer lines are written in this order of types, and judged in the other.
constexpr std::array<int, 7> kCollectOrder = {kDanXuan, kPanDuan, kDuoXuan, kTianKong,
                                              kJianDa, kBuDingXiang, kAnLi};
constexpr std::array<int, 5> kJudgeOrder = {kDanXuan, kPanDuan, kDuoXuan, kBuDingXiang, kAnLi};

}  // namespace provka
