/*
 * Parses a version resource as a tree of nested nodes and then picks the known blocks out of it.
 * readNode() recurses over the raw bytes, with offsets counted from the start of the resource, and
 * checks each node against the end of its parent. The constructor runs it once; a structural
 * failure leaves its message in error and the public fields empty.
 */
#include "versionrecord.h"

#include <QtEndian>

namespace {

constexpr quint32 fixedSignature = 0xFEEF04BD;

int aligned(int at)
{
    // Rounds up to a multiple of four: 5 becomes 8, and 8 stays 8.
    return (at + 3) & ~3;
}

quint16 word(const QByteArray &bytes, int at)
{
    // There is no bounds check here or in dword(), so callers make sure that the bytes exist.
    return qFromLittleEndian<quint16>(bytes.constData() + at);
}

quint32 dword(const QByteArray &bytes, int at)
{
    return qFromLittleEndian<quint32>(bytes.constData() + at);
}

QString versionOf(quint32 high, quint32 low)
{
    return QStringLiteral("%1.%2.%3.%4").arg(high >> 16).arg(high & 0xFFFF).arg(low >> 16).arg(low & 0xFFFF);
}

} // namespace

VersionRecord::VersionRecord(const QByteArray &resource)
    : bytes(resource)
{
    Node root;
    int next = 0;
    if (!readNode(0, bytes.size(), root, next))
        return;
    // The size test comes before the dword() reads, which go up to byte 24 of the value.
    if (root.key != QLatin1String("VS_VERSION_INFO") || root.value.size() < 52
        || dword(root.value, 0) != fixedSignature) {
        error = QStringLiteral("no VS_VERSION_INFO with a fixed part");
        return;
    }
    fileVersion = versionOf(dword(root.value, 8), dword(root.value, 12));
    productVersion = versionOf(dword(root.value, 16), dword(root.value, 20));

    for (const Node &block : qAsConst(root.children)) {
        if (block.key == QLatin1String("StringFileInfo")) {
            for (const Node &table : block.children) {
                stringTables.append(table.key);
                // A name that occurs in several tables keeps the value from the last one.
                for (const Node &string : table.children)
                    strings.insert(string.key, textOf(string.value));
            }
        } else if (block.key == QLatin1String("VarFileInfo")) {
            for (const Node &var : block.children) {
                if (var.key != QLatin1String("Translation"))
                    continue;
                // Each translation takes four bytes, and a shorter remainder is ignored: 10 bytes
                // give two.
                for (int at = 0; at + 4 <= var.value.size(); at += 4)
                    translations.append(dword(var.value, at));
            }
        }
    }
}

// One node: length, value length, type, key, then the value and the
// children, each starting on a 32-bit boundary.
bool VersionRecord::readNode(int at, int end, Node &node, int &next)
{
    if (at + 6 > end) {
        error = QStringLiteral("node at %1 is cut short").arg(at);
        return false;
    }
    const int length = word(bytes, at), valueLength = word(bytes, at + 2);
    node.type = word(bytes, at + 4);
    const int nodeEnd = at + length;
    // A length of at least 6 makes every child move the position forward, so the loop over
    // children ends.
    if (length < 6 || nodeEnd > end) {
        error = QStringLiteral("node at %1 has a bad length %2").arg(at).arg(length);
        return false;
    }
    int position = at + 6;
    while (position + 2 <= nodeEnd && word(bytes, position) != 0) {
        node.key.append(QChar(word(bytes, position)));
        position += 2;
    }
    // Skips the key's terminator and the padding. For the root, 6 + 2 * 15 bytes end at 36, the
    // terminator at 38, and the value starts at 40.
    position = aligned(position + 2);
    // A text value counts 16-bit characters, a binary one bytes.
    const int valueBytes = node.type == 1 ? 2 * valueLength : valueLength;
    if (position + valueBytes > nodeEnd) {
        error = QStringLiteral("value of '%1' runs past its node").arg(node.key);
        return false;
    }
    node.value = bytes.mid(position, valueBytes);
    position = aligned(position + valueBytes);
    while (position < nodeEnd) {
        Node child;
        // position is passed both as the start, by value, and as next, by reference, so it comes
        // back as the child's end, still without padding.
        if (!readNode(position, nodeEnd, child, position))
            return false;
        node.children.append(child);
        position = aligned(position);
    }
    next = nodeEnd;
    return true;
}

QString VersionRecord::textOf(const QByteArray &value)
{
    QString text;
    // Stops at the first null character or at the end of the value, whichever comes first.
    for (int at = 0; at + 2 <= value.size() && word(value, at) != 0; at += 2)
        text.append(QChar(word(value, at)));
    return text;
}
