/*
 * Builds a tree of XmlNode objects from a stream of XML tokens and answers lookups on it. loadData
 * keeps a stack of open elements and appends character data to one buffer that the loaded nodes
 * share; a node's text is a start and a length in that buffer. Parents own their children, and the
 * document owns the root. A new load drops the old tree first, so node pointers from an earlier
 * load are then invalid.
 */
#include "rensa/core/xml_tree.h"

#include <QFile>
#include <QXmlStreamReader>

XmlNode::~XmlNode()
{
    // Tear the subtree down without recursion: a hostile file may nest
    // elements deeper than the stack would allow.
    std::vector<std::unique_ptr<XmlNode>> pending = std::move(m_children);
    while (!pending.empty()) {
        std::unique_ptr<XmlNode> node = std::move(pending.back());
        pending.pop_back();
        // The children move to the list before `node` is destroyed at the end of this pass, so its
        // own destructor finds nothing to descend into.
        for (auto &c : node->m_children)
            pending.push_back(std::move(c));
        node->m_children.clear();
    }
}

QString XmlNode::text() const
{
    if (!m_textSource)
        return {};
    // The slice is trimmed at each call and not when stored, because the offsets must keep
    // matching the shared buffer.
    return QStringView(*m_textSource).mid(m_textStart, m_textLength).trimmed().toString();
}

void XmlNode::setText(const QString &text)
{
    // The node gets a buffer of its own; the shared one is unchanged, so the text of a loaded
    // ancestor still shows the old content.
    m_textSource = std::make_shared<const QString>(text);
    m_textStart = 0;
    m_textLength = text.size();
}

XmlNode *XmlNode::child(int index) const
{
    if (index < 0 || index >= childCount())
        return nullptr;
    return m_children[size_t(index)].get();
}

XmlNode *XmlNode::child(const QString &name) const
{
    for (const auto &c : m_children)
        if (c->m_name == name)
            return c.get();
    return nullptr;
}

XmlNode *XmlNode::addChild(std::unique_ptr<XmlNode> node)
{
    m_children.push_back(std::move(node));
    return m_children.back().get();
}

const XmlAttribute *XmlNode::attributeAt(int index) const
{
    if (index < 0 || index >= attributeCount())
        return nullptr;
    return &m_attributes[size_t(index)];
}

const XmlAttribute *XmlNode::attribute(const QString &name) const
{
    for (const auto &a : m_attributes)
        if (a.name() == name)
            return &a;
    return nullptr;
}

void XmlNode::addAttribute(const QString &name, const QString &value)
{
    // The first value wins for a repeated name.
    if (!attribute(name))
        m_attributes.emplace_back(name, value);
}

rensa::Status XmlDocument::load(const QString &path)
{
    m_root.reset();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return rensa::kFail;
    return loadData(file.readAll());
}

rensa::Status XmlDocument::loadData(const QByteArray &data)
{
    m_root.reset();
    auto text = std::make_shared<QString>();
    std::unique_ptr<XmlNode> root;
    // These raw pointers stay valid while the tree grows, since the nodes live on the heap and
    // only their owning pointers move.
    std::vector<XmlNode *> open;  // elements whose end tag is still to come
    QXmlStreamReader reader(data);
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement: {
            auto node = std::make_unique<XmlNode>(reader.qualifiedName().toString());
            for (const QXmlStreamAttribute &a : reader.attributes())
                node->addAttribute(a.qualifiedName().toString(), a.value().toString());
            node->m_textSource = text;
            // For <a>x<b>y</b>z</a> the buffer becomes "xyz": a starts at 0 with length 3, b
            // starts at 1 with length 1. The length is known only at the end tag.
            node->m_textStart = text->size();
            XmlNode *raw = node.get();
            if (open.empty())
                root = std::move(node);
            else
                open.back()->addChild(std::move(node));
            open.push_back(raw);
            break;
        }
        case QXmlStreamReader::EndElement:
            if (!open.empty()) {
                XmlNode *node = open.back();
                node->m_textLength = text->size() - node->m_textStart;
                open.pop_back();
            }
            break;
        case QXmlStreamReader::Characters:
            // Runs of white space alone, such as indentation between elements, are dropped, so the
            // texts of neighbouring elements join without a gap.
            if (!open.empty() && !reader.isWhitespace())
                text->append(reader.text());
            break;
        default:
            break;
        }
    }
    // A partly built tree is discarded with the local `root`; m_root was reset at the start, so
    // the document is empty after a failure.
    if (reader.hasError() || !root)
        return rensa::kFail;
    m_root = std::move(root);
    return rensa::kOk;
}
