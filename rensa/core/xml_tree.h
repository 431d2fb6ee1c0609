#pragma once
// A small owned XML tree read from a file: elements only (text, comment and
// processing-instruction nodes do not become children), each element with
// its whole text content and its attributes in document order.
#include "rensa/core/rensa_status.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <vector>

class XmlAttribute
{
public:
    XmlAttribute(QString name, QString value) : m_name(std::move(name)), m_value(std::move(value)) {}
    const QString &name() const { return m_name; }
    const QString &value() const { return m_value; }

private:
    QString m_name;
    QString m_value;
};

class XmlNode
{
public:
    explicit XmlNode(QString name = {}) : m_name(std::move(name)) {}
    ~XmlNode();
    XmlNode(const XmlNode &) = delete;
    XmlNode &operator=(const XmlNode &) = delete;

    const QString &name() const { return m_name; }
    // The concatenated text of the element and its descendants, without
    // surrounding white space.
    QString text() const;
    void setText(const QString &text);

    int childCount() const { return int(m_children.size()); }
    XmlNode *child(int index) const;                 // nullptr when out of range
    XmlNode *child(const QString &name) const;       // first exact (case-sensitive) match
    XmlNode *addChild(std::unique_ptr<XmlNode> node);

    int attributeCount() const { return int(m_attributes.size()); }
    const XmlAttribute *attributeAt(int index) const;
    const XmlAttribute *attribute(const QString &name) const;  // exact match
    void addAttribute(const QString &name, const QString &value);  // ignored when the name exists

private:
    friend class XmlDocument;
    QString m_name;
    // Loaded elements share one buffer of the document's character data and
    // keep their slice of it, so a deep tree costs no copy per ancestor.
    std::shared_ptr<const QString> m_textSource;
    qsizetype m_textStart = 0;
    qsizetype m_textLength = 0;
    std::vector<std::unique_ptr<XmlNode>> m_children;
    std::vector<XmlAttribute> m_attributes;
};

class XmlDocument
{
public:
    // Reads the file; the earlier tree is discarded first. 0 on success,
    // E_FAIL when the file cannot be read or is not well-formed XML.
    rensa::Status load(const QString &path);
    // The same from bytes already in memory.
    rensa::Status loadData(const QByteArray &data);
    XmlNode *root() const { return m_root.get(); }
    void clear() { m_root.reset(); }

private:
    std::unique_ptr<XmlNode> m_root;
};
