/*
 * Maps each question type code to the fixed values the rest of the program needs for it: view,
 * titles, button tags and progress share. The functions are stateless lookups, and a code they
 * don't know gives an empty string or 0, except in ViewKindOfType, which falls back to the case
 * view. A new type needs an entry in every lookup by code.
 */
#include "provka/paper/model/question_types.h"

namespace provka {

ViewKind ViewKindOfType(int code)
{
    switch (code) {
    case kDanXuan: return ViewKind::DanXuan;
    // Indefinite choice has its own code, titles and tags but shares the multiple-choice view, so
    // the code cannot be recovered from the view kind.
    case kDuoXuan:
    case kBuDingXiang: return ViewKind::DuoXuan;
    case kPanDuan: return ViewKind::PanDuan;
    case kJianDa: return ViewKind::JianDa;
    case kTianKong: return ViewKind::TianKong;
    default: return ViewKind::AnLi;
    }
}

QString ViewClassName(ViewKind kind)
{
    switch (kind) {
    case ViewKind::DanXuan: return QStringLiteral("DanXuanFra");
    case ViewKind::DuoXuan: return QStringLiteral("DuoXuanFra");
    case ViewKind::PanDuan: return QStringLiteral("PanDuanFra");
    case ViewKind::JianDa: return QStringLiteral("JianDaFra");
    case ViewKind::TianKong: return QStringLiteral("TianKongFra");
    case ViewKind::AnLi: return QStringLiteral("AnLiFra");
    }
    return {};
}

// The text stops inside an open bracket, which the caller has to complete.
QString SectionTitle(int code)
{
    switch (code) {
    case kDanXuan: return QStringLiteral("、单选题 (共 ");
    case kDuoXuan: return QStringLiteral("、多选题 (共 ");
    case kPanDuan: return QStringLiteral("、判断题 (共 ");
    case kJianDa: return QStringLiteral("、简答/论述题 (共 ");
    case kTianKong: return QStringLiteral("、填空题 (共 ");
    case kBuDingXiang: return QStringLiteral("、不定项选择题 (共 ");
    case kAnLi: return QStringLiteral("、案例分析题 (共 ");
    }
    return {};
}

QString NavigationTitle(int code)
{
    switch (code) {
    case kDanXuan: return QStringLiteral("、单选题");
    case kDuoXuan: return QStringLiteral("、多选题");
    case kPanDuan: return QStringLiteral("、判断题");
    case kJianDa: return QStringLiteral("、简答/论述题");
    case kTianKong: return QStringLiteral("、填空题");
    case kBuDingXiang: return QStringLiteral("、不定项选择题");
    case kAnLi: return QStringLiteral("、案例分析题");
    }
    return {};
}

// The thousands are not the type code for two types: fill-in-the-blank is code 5 with base 6000,
// indefinite choice is code 6 with base 5000. TypeOfNavigationTag must mirror this table.
int NavigationTagBase(int code)
{
    switch (code) {
    case kDanXuan: return 1000;
    case kDuoXuan: return 2000;
    case kPanDuan: return 3000;
    case kJianDa: return 4000;
    case kBuDingXiang: return 5000;
    case kTianKong: return 6000;
    case kAnLi: return 7000;
    }
    return 0;
}

int TypeOfNavigationTag(int tag)
{
    // Integer division drops the offset within the thousand: 5012 gives 5, which is kBuDingXiang.
    // Offsets must stay below 1000 or the tag falls into the next type.
    switch (tag / 1000) {
    case 1: return kDanXuan;
    case 2: return kDuoXuan;
    case 3: return kPanDuan;
    case 4: return kJianDa;
    case 5: return kBuDingXiang;
    case 6: return kTianKong;
    case 7: return kAnLi;
    }
    return 0;
}

double PlacementShare(int code)
{
    switch (code) {
    case kDanXuan:
    case kDuoXuan: return 15;
    case kPanDuan:
    case kBuDingXiang:
    case kAnLi: return 5;
    case kJianDa: return 2;
    case kTianKong: return 3;
    }
    return 0;
}

}  // namespace provka
