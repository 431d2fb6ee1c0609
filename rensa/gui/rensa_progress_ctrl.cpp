/*
 * Paints a bar whose percentage changes colour at the edge of the filled part, and reports its
 * role and value to assistive technology. setRange and setPos store the numbers and ask for a
 * repaint; percent turns them into the figure that both paintEvent and the accessible text use.
 * The constructor registers the factory through which Qt obtains the accessible object for a bar.
 */
#include "rensa/gui/rensa_progress_ctrl.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QAccessibleWidget>
#include <QPainter>
#include <QPalette>

namespace {

// The bar as assistive technology sees a progress bar: its role, and the
// position as a value within the bounds.
class ProgressCtrlAccessible : public QAccessibleWidget, public QAccessibleValueInterface
{
public:
    explicit ProgressCtrlAccessible(CRensaProgressCtrl *bar) : QAccessibleWidget(bar, QAccessible::ProgressBar) {}

    void *interface_cast(QAccessible::InterfaceType t) override
    {
        // The value interface is a second base class, so the pointer is converted to that base
        // before it leaves as void*; the caller casts it straight back and would otherwise land on
        // the wrong subobject.
        if (t == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface *>(this);
        return QAccessibleWidget::interface_cast(t);
    }
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return bar()->percent() < 0 ? QString() : QStringLiteral("%1%").arg(bar()->percent());
        return QAccessibleWidget::text(t);
    }
    QVariant currentValue() const override { return bar()->pos(); }
    void setCurrentValue(const QVariant &) override {}  // shown, not set
    QVariant maximumValue() const override { return bar()->upper(); }
    QVariant minimumValue() const override { return bar()->lower(); }
    QVariant minimumStepSize() const override { return 0; }

private:
    CRensaProgressCtrl *bar() const { return static_cast<CRensaProgressCtrl *>(widget()); }
};

QAccessibleInterface *progressCtrlAccessible(const QString &, QObject *object)
{
    // Qt offers objects of other classes here too; null leaves them to its other factories.
    if (auto *bar = dynamic_cast<CRensaProgressCtrl *>(object))
        return new ProgressCtrlAccessible(bar);
    return nullptr;
}

}  // namespace

CRensaProgressCtrl::CRensaProgressCtrl(QWidget *parent) : QWidget(parent)
{
    // A local static is initialised once per process, so further bars do not install the factory
    // again.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(progressCtrlAccessible);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    const QPalette p = palette();
    m_face = p.color(QPalette::Button);
    m_highlight = p.color(QPalette::Highlight);
    m_window = p.color(QPalette::Base);
    // Every pixel is painted, so nothing is erased first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumHeight(18);
}

void CRensaProgressCtrl::setRange(int lower, int upper)
{
    m_lower = lower;
    m_upper = upper;
    update();
}

void CRensaProgressCtrl::setPos(int position)
{
    // The event carries the new position itself; setting the same position again announces
    // nothing.
    if (position != m_pos && QAccessible::isActive()) {
        QAccessibleValueChangeEvent changed(this, position);
        QAccessible::updateAccessibility(&changed);
    }
    m_pos = position;
    update();
}

int CRensaProgressCtrl::percent() const
{
    // Equal bounds leave here before they could divide by zero. Example: bounds 0 and 3 with
    // position 1 give 33.3, cut to 33.
    if (m_pos < m_lower || m_pos > m_upper || m_upper == m_lower)
        return -1;
    return int(float(m_pos) * 100.0f / float(m_upper - m_lower));
}

void CRensaProgressCtrl::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRect outer = rect();
    painter.setPen(m_face.darker(150));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(outer.adjusted(0, 0, -1, -1));
    const QRect client = outer.adjusted(1, 1, -1, -1);
    const int pct = percent();
    if (pct < 0) {
        painter.fillRect(client, m_window);
        return;
    }
    // The product is taken in 64 bits so that a large width cannot overflow it. Example: a client
    // 198 wide starting at 1, at 33 percent, gives split 66: 65 columns filled and 133 left over.
    const int split = client.left() + int(qint64(client.width()) * pct / 100);
    const QRect filled(client.left(), client.top(), split - client.left(), client.height());
    const QRect rest(split, client.top(), client.right() - split + 1, client.height());
    painter.fillRect(filled, m_highlight);
    painter.fillRect(rest, m_window);

    const QString text = QStringLiteral("%1%").arg(pct);
    painter.setFont(font());
    // The text is drawn twice at the same spot, centred on the whole client; the clip limits each
    // pass to its part, so a digit lying on the split changes colour midway.
    painter.setClipRect(filled);
    painter.setPen(m_window);
    painter.drawText(client, Qt::AlignCenter | Qt::TextSingleLine, text);
    painter.setClipRect(rest);
    painter.setPen(m_highlight);
    painter.drawText(client, Qt::AlignCenter | Qt::TextSingleLine, text);
}
