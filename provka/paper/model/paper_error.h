#pragma once
// The error a paper build or a judging run raises. The caller turns it into
// "DERROR_0004|系统生成试卷异常！" (build) or its own error handling (judging).
#include <stdexcept>
#include <QString>

namespace provka {

class PaperError : public std::runtime_error {
public:
    explicit PaperError(const QString &what) : std::runtime_error(what.toStdString()) {}
};

}  // namespace provka
