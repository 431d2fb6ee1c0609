// Restoring a saved answer into a question view: the question line (line
// 0, its type from the first byte) read for its view, then the saved answer
// lines looked up and put back through the view's controls.
#include "fuzz_support.h"
#include "provka/paper/model/answer_fields.h"
#include "provka/paper/model/answer_lines.h"
#include "provka/paper/model/paper_error.h"
#include "provka/paper/model/question_data.h"

namespace {

// A view's controls that act on the answer fields as the real ones do.
class Controls : public provka::AnswerControls {
public:
    Controls(provka::AnswerFields &fields, const provka::QuestionData &question) : m_fields(fields), m_q(question) {}
    int positionCount() const override { return m_q.positions; }
    QString storedLetter(int position) const override
    {
        FUZZ_CHECK(position >= 0 && position < provka::kMaxOptions);
        return m_q.options[size_t(position)].storedLetter;
    }
    void select(int position) override
    {
        FUZZ_CHECK(position >= 0 && position < m_q.positions);
        if (m_q.isMultiple())
            m_fields.tick(position, true, storedLetter(position));
        else
            m_fields.choose(position, storedLetter(position));
    }
    void setEssayText(const QString &text) override { m_fields.essayChanged(text); }
    void setBlankText(int index, const QString &text) override
    {
        FUZZ_CHECK(index >= 0 && index < provka::kMaxBlanks);
        m_fields.blankChanged(index, text);
    }

private:
    provka::AnswerFields &m_fields;
    const provka::QuestionData &m_q;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace provka;
    if (size < 2)
        return 0;
    const int typeCode = 1 + data[0] % kTypeCount;
    const bool disrupt = data[0] & 0x80;
    QStringList lines = fuzz::lines(data + 1, size - 1);
    const QString questionLine = lines.takeFirst();
    BuildFlags flags;
    flags.disrupt = disrupt;
    try {
        const QuestionData question = ReadQuestion(questionLine, typeCode, flags);
        AnswerFields fields = AnswerFields::For(question);
        Controls controls(fields, question);
        RestoreAnswer(fields, lines, disrupt, controls);
        fields.answered();
        FindAnswerValue(lines, AnswerLineName(fields));
    } catch (const PaperError &) {
    }
    return 0;
}
