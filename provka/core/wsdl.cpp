#include "provka/core/wsdl.h"

#include <QHash>
#include <QXmlStreamReader>

#include <vector>

namespace provka {
namespace {

const QString kWsdlNs = QStringLiteral("http://schemas.xmlsoap.org/wsdl/");
const QString kWsdlSoapNs = QStringLiteral("http://schemas.xmlsoap.org/wsdl/soap/");
const QString kXsdNs = QStringLiteral("http://www.w3.org/2001/XMLSchema");

// Deeper documents are refused rather than read recursively.
constexpr int kMaxDepth = 64;

[[noreturn]] void fail(const QString &message) { throw WsdlError(message.toStdString()); }

// One element of the document with the namespace prefixes in scope at it:
// WSDL and schema attributes hold qualified names ("tns:examWebService")
// whose prefixes resolve against those.
struct Node {
    QString ns;
    QString name;
    QXmlStreamAttributes attributes;
    QHash<QString, QString> scope;  // prefix ("" for the default) -> namespace
    std::vector<Node> children;

    bool is(const QString &wantNs, QLatin1String localName) const { return ns == wantNs && name == localName; }
    QString attribute(QLatin1String attr) const { return attributes.value(attr).toString(); }

    // A qualified name of an attribute value, resolved here. An unknown
    // prefix is an error; no prefix means the default namespace.
    XmlName resolve(const QString &qname) const
    {
        const QString text = qname.trimmed();
        const qsizetype colon = text.indexOf(QLatin1Char(':'));
        const QString prefix = colon < 0 ? QString() : text.left(colon);
        if (colon >= 0 && !scope.contains(prefix))
            fail(QStringLiteral("WSDL names %1 with an undeclared prefix").arg(text));
        return {scope.value(prefix), colon < 0 ? text : text.mid(colon + 1)};
    }

    // The first child of the kind whose "name" attribute is `nameAttribute`
    // (any name when it is null).
    const Node *child(const QString &wantNs, QLatin1String localName, const QString &nameAttribute = {}) const
    {
        for (const Node &c : children)
            if (c.is(wantNs, localName)
                && (nameAttribute.isNull() || c.attribute(QLatin1String("name")) == nameAttribute))
                return &c;
        return nullptr;
    }
};

void readElement(QXmlStreamReader &r, Node &n, const QHash<QString, QString> &parentScope, int depth)
{
    if (depth > kMaxDepth)
        fail(QStringLiteral("WSDL is nested too deeply"));
    n.ns = r.namespaceUri().toString();
    n.name = r.name().toString();
    n.attributes = r.attributes();
    n.scope = parentScope;
    for (const QXmlStreamNamespaceDeclaration &d : r.namespaceDeclarations())
        n.scope.insert(d.prefix().toString(), d.namespaceUri().toString());
    while (r.readNextStartElement()) {
        n.children.emplace_back();
        readElement(r, n.children.back(), n.scope, depth + 1);
    }
}

Node readDocument(const QByteArray &xml)
{
    QXmlStreamReader r(xml);
    Node root;
    if (r.readNextStartElement())
        readElement(r, root, {}, 0);
    while (!r.hasError() && !r.atEnd())
        r.readNext();
    if (r.hasError())
        fail(QStringLiteral("WSDL is not XML: %1 (line %2, column %3)")
                 .arg(r.errorString())
                 .arg(r.lineNumber())
                 .arg(r.columnNumber()));
    if (root.name.isEmpty())
        fail(QStringLiteral("WSDL is not XML: no element"));
    return root;
}

// The schemas of the WSDL's types section and how one element is declared.
class Schemas {
public:
    // `unnamedNs` stands for the target namespace of a schema that names
    // none (empty: such a schema's names are in no namespace).
    Schemas(const Node &definitions, QString unnamedNs) : m_unnamedNs(std::move(unnamedNs))
    {
        if (const Node *types = definitions.child(kWsdlNs, QLatin1String("types")))
            for (const Node &s : types->children)
                if (s.is(kXsdNs, QLatin1String("schema")))
                    m_schemas.push_back(&s);
    }

    struct Found {
        const Node *schema = nullptr;
        const Node *node = nullptr;
    };

    // The top-level declaration of the kind (element, complexType) named
    // `name` in the schema of its namespace.
    Found topLevel(QLatin1String kind, const XmlName &name) const
    {
        for (const Node *s : m_schemas)
            if (s->attribute(QLatin1String("targetNamespace")) == name.ns)
                if (const Node *d = s->child(kXsdNs, kind, name.name))
                    return {s, d};
        return {};
    }

    QString namespaceOf(const Node &schema) const
    {
        const QString ns = schema.attribute(QLatin1String("targetNamespace"));
        return ns.isEmpty() ? m_unnamedNs : ns;
    }

private:
    std::vector<const Node *> m_schemas;
    QString m_unnamedNs;
};

// The one element repeated inside the wrapper declared by `element`.
XmlName repeatedItem(const Schemas &schemas, const Schemas::Found &element, const QString &what)
{
    Schemas::Found type;
    const QString typeName = element.node->attribute(QLatin1String("type"));
    if (!typeName.isEmpty()) {
        type = schemas.topLevel(QLatin1String("complexType"), element.node->resolve(typeName));
        if (!type.node)
            fail(QStringLiteral("WSDL does not declare the type %1 of the %2").arg(typeName, what));
    } else {
        type = {element.schema, element.node->child(kXsdNs, QLatin1String("complexType"))};
        if (!type.node)
            fail(QStringLiteral("WSDL declares the %1 without a type").arg(what));
    }
    const Node *sequence = type.node->child(kXsdNs, QLatin1String("sequence"));
    std::vector<const Node *> items;
    if (sequence)
        for (const Node &c : sequence->children)
            if (c.ns == kXsdNs && c.name != QLatin1String("annotation"))
                items.push_back(&c);
    if (items.size() != 1 || items.front()->name != QLatin1String("element"))
        fail(QStringLiteral("the %1 is not a sequence of one repeated element").arg(what));
    const Node &item = *items.front();
    const QString ref = item.attribute(QLatin1String("ref"));
    if (!ref.isEmpty())
        return item.resolve(ref);  // a top-level element is always qualified
    const QString name = item.attribute(QLatin1String("name"));
    if (name.isEmpty())
        fail(QStringLiteral("the element inside the %1 has no name").arg(what));
    QString form = item.attribute(QLatin1String("form"));
    if (form.isEmpty())
        form = type.schema->attribute(QLatin1String("elementFormDefault"));
    const bool qualified = form.trimmed() == QLatin1String("qualified");
    return {qualified ? schemas.namespaceOf(*type.schema) : QString(), name};
}

// Wrapper and item of the operation's input or output (`direction`).
void messageShape(const Node &definitions, const Schemas &schemas, const Node &operation, QLatin1String direction,
                  XmlName &wrapper, XmlName &item)
{
    const QString what = QStringLiteral("%1 of %2").arg(direction, operation.attribute(QLatin1String("name")));
    const Node *io = operation.child(kWsdlNs, direction);
    if (!io)
        fail(QStringLiteral("WSDL gives no %1").arg(what));
    const QString messageName = io->resolve(io->attribute(QLatin1String("message"))).name;
    const Node *message = definitions.child(kWsdlNs, QLatin1String("message"), messageName);
    if (!message)
        fail(QStringLiteral("WSDL has no message %1 for the %2").arg(messageName, what));
    const Node *part = message->child(kWsdlNs, QLatin1String("part"));
    const QString elementName = part ? part->attribute(QLatin1String("element")) : QString();
    if (elementName.isEmpty())
        fail(QStringLiteral("the %1 is not a document/literal element").arg(what));
    wrapper = part->resolve(elementName);
    const Schemas::Found element = schemas.topLevel(QLatin1String("element"), wrapper);
    if (element.node)
        wrapper.ns = schemas.namespaceOf(*element.schema);
    // Declared in a schema the WSDL only imports: the item stays unknown.
    item = element.node ? repeatedItem(schemas, element, what) : XmlName{};
}

// The operation as the port's binding (or else any port type) offers it.
const Node *findOperation(const Node &definitions, const Node &port, const QString &operationName)
{
    std::vector<const Node *> portTypes;
    const QString bindingName = port.attribute(QLatin1String("binding"));
    if (!bindingName.isEmpty()) {
        const Node *binding =
            definitions.child(kWsdlNs, QLatin1String("binding"), port.resolve(bindingName).name);
        const QString typeName = binding ? binding->attribute(QLatin1String("type")) : QString();
        if (!typeName.isEmpty())
            if (const Node *pt = definitions.child(kWsdlNs, QLatin1String("portType"), binding->resolve(typeName).name))
                portTypes.push_back(pt);
    }
    if (portTypes.empty())
        for (const Node &c : definitions.children)
            if (c.is(kWsdlNs, QLatin1String("portType")))
                portTypes.push_back(&c);
    for (const Node *pt : portTypes)
        if (const Node *op = pt->child(kWsdlNs, QLatin1String("operation"), operationName))
            return op;
    return nullptr;
}

}  // namespace

WsdlEndpoint parseWsdl(const QByteArray &wsdl, const QString &serviceName, const QString &portName,
                       const QString &operationName, const QString &fallbackNamespace)
{
    const Node root = readDocument(wsdl);
    if (!root.is(kWsdlNs, QLatin1String("definitions")))
        fail(QStringLiteral("not a WSDL document"));

    WsdlEndpoint out;
    out.targetNamespace = root.attribute(QLatin1String("targetNamespace"));
    const bool namedNamespace = !out.targetNamespace.isEmpty();
    if (!namedNamespace)
        out.targetNamespace = fallbackNamespace;
    if (out.targetNamespace.isEmpty())
        fail(QStringLiteral("WSDL has no target namespace and none is configured"));
    const Node *service = root.child(kWsdlNs, QLatin1String("service"), serviceName);
    if (!service)
        fail(QStringLiteral("WSDL has no service %1").arg(serviceName));
    const Node *port = service->child(kWsdlNs, QLatin1String("port"), portName);
    if (!port)
        fail(QStringLiteral("WSDL service %1 has no port %2").arg(serviceName, portName));
    if (const Node *address = port->child(kWsdlSoapNs, QLatin1String("address")))
        out.location = address->attribute(QLatin1String("location")).trimmed();
    if (out.location.isEmpty())
        fail(QStringLiteral("WSDL port %1 has no SOAP address").arg(portName));

    if (operationName.isEmpty())
        return out;
    const Node *operation = findOperation(root, *port, operationName);
    if (!operation)
        return out;
    // In a WSDL without a namespace of its own, the configured namespace
    // stands for it wherever a schema's target namespace would be used: the
    // wrappers the service dispatches on and any qualified items.
    const Schemas schemas(root, namedNamespace ? QString() : out.targetNamespace);
    SoapOperationShape shape;
    messageShape(root, schemas, *operation, QLatin1String("input"), shape.request, shape.argItem);
    messageShape(root, schemas, *operation, QLatin1String("output"), shape.response, shape.returnItem);
    if (!namedNamespace) {
        for (XmlName *wrapper : {&shape.request, &shape.response})
            if (wrapper->ns.isEmpty())
                wrapper->ns = out.targetNamespace;
    }
    out.operation = shape;
    return out;
}

}  // namespace provka
