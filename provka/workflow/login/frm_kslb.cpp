/*
 * Shows the exams held in the session as a table with a tick box per row, and lets the learner
 * enter one or go to sign-up. onShown() refills the grid from the session state, keeping each
 * exam's id and host in hidden columns. A changed tick goes through itemChanged(), which rewrites
 * the whole tick column; the entry button later reads ticks, ids and hosts back out of the grid.
 * m_ticking marks the stretches where the code itself changes cells.
 */
#include "provka/workflow/login/frm_kslb.h"

#include "provka/workflow/login/logic/exam_list.h"
#include "provka/workflow/login/logic/exam_signup.h"
#include "provka/workflow/form_widgets.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QTableWidget>

namespace provka::login {

TFrm_kslb::TFrm_kslb(ExamSession &session, ExamListContext context, QWidget *parent)
    : GuardedDialog(parent), m_session(session), m_context(std::move(context))
{
    setObjectName(QStringLiteral("TFrm_kslb"));
    setWindowTitle(QStringLiteral("考试列表"));
    setFixedSize(744, 350);

    lbl_ts = placedWidget<QLabel>(this, "lbl_ts", {12, 8, 720, 24});
    lbl_ts->setStyleSheet(QStringLiteral("color: #b22222;"));

    dbdvgrd1 = placedWidget<QTableWidget>(this, "dbdvgrd1", {12, 36, 720, 256});
    dbdvgrd1->setColumnCount(ColumnCount);
    dbdvgrd1->verticalHeader()->hide();
    dbdvgrd1->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    dbdvgrd1->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // The style's own minimum could be wider than the 25-pixel tick column.
    dbdvgrd1->horizontalHeader()->setMinimumSectionSize(0);
    dbdvgrd1->horizontalHeader()->setHighlightSections(false);
    dbdvgrd1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    dbdvgrd1->setSelectionBehavior(QAbstractItemView::SelectRows);
    dbdvgrd1->setSelectionMode(QAbstractItemView::SingleSelection);

    Btn_qd = placedWidget<QPushButton>(this, "Btn_qd", {236, 304, 120, 34}, QStringLiteral("进入考试"));
    btn_bm = placedWidget<QPushButton>(this, "btn_bm", {388, 304, 120, 34}, QStringLiteral("考试报名"));
    btn_bm->setAutoDefault(false);

    connect(dbdvgrd1, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *item) { itemChanged(item); });
    connect(Btn_qd, &QPushButton::clicked, this, [this] { guarded([this] { Btn_qdClick(); }); });
    connect(btn_bm, &QPushButton::clicked, this, [this] { guarded([this] { btn_bmClick(); }); });
}

void TFrm_kslb::onShown()
{
    fill();
}

void TFrm_kslb::fill()
{
    // Cleared before the learner can act: the login window reads this flag once the list has
    // closed, so a value left from an earlier choice would count as an exam chosen now.
    m_session.state().examSelected = false;
    const QStringList &items = m_session.state().examListItems;

    // Setting items emits itemChanged while later rows still have no cells; without the flag the
    // handler would read the tick of a null item.
    m_ticking = true;
    dbdvgrd1->clearContents();
    dbdvgrd1->setRowCount(int(items.size()));
    dbdvgrd1->setHorizontalHeaderLabels({QString(), examNameHeader(m_context.formal), kExamIdHeader, QString(),
                                         QString()});
    dbdvgrd1->setColumnWidth(ColTick, 25);
    dbdvgrd1->setColumnWidth(ColName, 635);
    for (int c : {ColId, ColHost, ColSpare}) {
        dbdvgrd1->setColumnWidth(c, 0);
        dbdvgrd1->setColumnHidden(c, true);
    }
    lbl_ts->setText(examListHint(m_context.formal));

    for (int row = 0; row < items.size(); ++row) {
        const ExamListEntry entry = parseExamListEntry(items.at(row));
        auto *tick = new QTableWidgetItem;
        tick->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        tick->setCheckState(Qt::Unchecked);
        dbdvgrd1->setItem(row, ColTick, tick);
        // In the order of the Column enum from ColName on: column 1 takes texts[0], column 4 takes
        // texts[3]. A new column needs an entry here too.
        const QString texts[] = {entry.name, entry.id, entry.host, QString()};
        for (int c = ColName; c < ColumnCount; ++c) {
            auto *cell = new QTableWidgetItem(texts[c - ColName]);
            cell->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            dbdvgrd1->setItem(row, c, cell);
        }
    }
    m_ticking = false;
}

void TFrm_kslb::itemChanged(QTableWidgetItem *item)
{
    if (m_ticking || item->column() != ColTick)
        return;
    QList<bool> ticks;
    for (int row = 0; row < dbdvgrd1->rowCount(); ++row)
        ticks << (dbdvgrd1->item(row, ColTick)->checkState() == Qt::Checked);
    const bool ticked = item->checkState() == Qt::Checked;
    // The clicked box has already changed, so its entry in ticks holds the new state, not the one
    // before the click.
    ticks = tickRow(ticks, item->row(), ticked);

    // setCheckState() emits itemChanged again, which would re-enter this handler halfway through
    // the rewrite.
    m_ticking = true;
    for (int row = 0; row < dbdvgrd1->rowCount(); ++row)
        dbdvgrd1->item(row, ColTick)->setCheckState(ticks.at(row) ? Qt::Checked : Qt::Unchecked);
    m_ticking = false;
    if (ticked)
        dbdvgrd1->selectRow(item->row());
}

void TFrm_kslb::Btn_qdClick()
{
    // Stays disabled while the entry runs, so a second click cannot start another; any outcome but
    // Entered enables it again.
    Btn_qd->setEnabled(false);
    QList<ExamListRow> rows;
    for (int row = 0; row < dbdvgrd1->rowCount(); ++row)
        rows.append({dbdvgrd1->item(row, ColTick)->checkState() == Qt::Checked, dbdvgrd1->item(row, ColId)->text(),
                     dbdvgrd1->item(row, ColHost)->text()});
    if (enterExam(m_session.state(), rows, m_context.showHost) == EnterOutcome::Entered)
        accept();
    else
        Btn_qd->setEnabled(true);
}

void TFrm_kslb::btn_bmClick()
{
    btn_bm->setEnabled(false);
    if (signUp(m_session, m_context.formal, m_context.idNumber, m_context.password) == SignUpStep::CloseList)
        reject();
    else
        btn_bm->setEnabled(true);
}

}  // namespace provka::login
