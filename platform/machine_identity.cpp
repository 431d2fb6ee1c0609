/*
 * Gathers identifiers of this computer from the kernel, sysfs, udev's data files and CPUID, giving
 * nullopt where a source yields nothing. The volume and disk serials start from the device mounted
 * on "/" and take their file-system places from a SystemRoots value; the public overloads pass the
 * default one. The network answers share one adapter list, rebuilt on each call with
 * hardware-backed adapters first, and take the first entry that fits. No results are kept between
 * calls.
 */
#include "platform/machine_identity.h"

#include "platform/machine_identity_detail.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/ethtool.h>
#include <linux/if_packet.h>
#include <linux/sockios.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace platform {

namespace identity_detail {

namespace {

// An unreadable file gives an empty array just as an empty file does, so callers judge by content.
// Bytes past max are dropped without notice; the limit also allows reading the head of a whole
// block device.
QByteArray readFile(const QString &path, qint64 max = 64 * 1024)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.read(max);
}

std::optional<QString> readTrimmed(const QString &path)
{
    const QString text = QString::fromUtf8(readFile(path, 4096)).trimmed();
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

// Decimal form such as 8:1, to match mountinfo and the names of udev's block data files.
QString majorMinorOf(dev_t dev)
{
    return QStringLiteral("%1:%2").arg(major(dev)).arg(minor(dev));
}

// File-system UUID straight from the superblock of ext2/3/4 and XFS, for
// systems without udev links (containers, minimal images). Needs read access
// to the device, which normally only root has.
std::optional<QString> uuidFromSuperblock(const QString &device)
{
    const QByteArray head = readFile(device, 2048);
    // The ext superblock starts 1024 bytes into the device and its UUID ends at offset 120 (104 +
    // 16), so this test covers every byte read from it below.
    if (head.size() >= 1024 + 120) {
        const auto *sb = reinterpret_cast<const unsigned char *>(head.constData()) + 1024;
        if (sb[56] == 0x53 && sb[57] == 0xEF)  // ext magic 0xEF53, little-endian
            return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(sb + 104), 16).toHex());
    }
    // XFS has its superblock at the very start, with the 16 UUID bytes at offset 32, hence the 48.
    if (head.size() >= 48 && head.startsWith("XFSB"))
        return QString::fromLatin1(head.mid(32, 16).toHex());
    return std::nullopt;
}

}  // namespace

std::optional<RootDevice> rootDevice(const SystemRoots &roots)
{
    const QList<QByteArray> lines = readFile(roots.mountInfo, 1024 * 1024).split('\n');
    std::optional<RootDevice> found;
    for (const QByteArray &line : lines) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() < 10 || fields[4] != "/")
            continue;
        // Optional fields, varying in number, run from index 6 to a lone "-"; the type and the
        // source follow it. In "25 1 8:1 / / rw - ext4 /dev/sda1 rw" the dash is at 6 and the
        // source at 8.
        const qsizetype dash = fields.indexOf("-", 6);
        if (dash < 0 || dash + 2 >= fields.size())
            continue;
        // The last mount on "/" is the one in effect.
        found = RootDevice{QString::fromLatin1(fields[2]), QString::fromUtf8(fields[dash + 2])};
    }
    // A source that isn't a path, such as "overlay", keeps its anonymous number.
    if (found && found->majorMinor.startsWith(QLatin1String("0:")) && found->source.startsWith(QLatin1Char('/'))) {
        // Btrfs and friends report an anonymous device number; the source names the real one.
        struct stat st {};
        if (::stat(QFile::encodeName(found->source).constData(), &st) == 0 && S_ISBLK(st.st_mode))
            found->majorMinor = majorMinorOf(st.st_rdev);
    }
    return found;
}

// "1A2B-3C4D" loses its dash and becomes 0x1A2B3C4D. Fewer than eight digits, or a first eight
// that don't convert, give nullopt; later digits aren't looked at.
std::optional<quint32> serialFromUuid(const QString &uuid)
{
    QString digits = uuid.trimmed();
    digits.remove(QLatin1Char('-'));
    if (digits.size() < 8)
        return std::nullopt;
    bool ok = false;
    const quint32 value = digits.left(8).toUInt(&ok, 16);
    if (!ok)
        return std::nullopt;
    return value;
}

// The "=" belongs to the prefix, so key ID_SERIAL doesn't match an ID_SERIAL_SHORT line. An empty
// value is passed over and the search goes on.
std::optional<QString> udevProperty(const QString &dataFile, const QString &key)
{
    const QByteArray prefix = "E:" + key.toUtf8() + '=';
    for (const QByteArray &line : readFile(dataFile).split('\n')) {
        if (line.startsWith(prefix)) {
            const QString value = QString::fromUtf8(line.mid(prefix.size())).trimmed();
            if (!value.isEmpty())
                return value;
        }
    }
    return std::nullopt;
}

// Tries udev's record of the root device, then the by-uuid links, then the superblock. The first
// UUID found decides: if it doesn't convert, the answer is nullopt and the later places aren't
// tried.
std::optional<quint32> rootVolumeSerial(const SystemRoots &roots)
{
    const auto root = rootDevice(roots);
    if (!root)
        return std::nullopt;

    if (const auto uuid = udevProperty(roots.udevData + QStringLiteral("/b") + root->majorMinor, QStringLiteral("ID_FS_UUID")))
        return serialFromUuid(*uuid);

    const QString sourcePath = QFileInfo(root->source).canonicalFilePath();
    const QDir byUuid(roots.diskByUuid);
    for (const QFileInfo &link : byUuid.entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name)) {
        const QString target = link.canonicalFilePath();
        if (target.isEmpty())
            continue;
        bool same = !sourcePath.isEmpty() && target == sourcePath;
        struct stat st {};
        // Comparing device numbers catches a source whose name doesn't lead to the same node, such
        // as /dev/root.
        if (!same && ::stat(QFile::encodeName(target).constData(), &st) == 0 && S_ISBLK(st.st_mode))
            same = majorMinorOf(st.st_rdev) == root->majorMinor;
        if (same)
            return serialFromUuid(link.fileName());
    }

    // Without the slash test, a source like "overlay" would be opened as a file in the working
    // directory.
    if (root->source.startsWith(QLatin1Char('/')))
        if (const auto uuid = uuidFromSuperblock(root->source))
            return serialFromUuid(*uuid);
    return std::nullopt;
}

std::optional<QString> diskSerial(const SystemRoots &roots)
{
    const auto root = rootDevice(roots);
    if (!root)
        return std::nullopt;
    // Resolving the link leads into the sysfs device tree, where a partition's parent folder is
    // its disk. With root on LVM, the walk below goes from dm-0 through slaves to sda2, then up to
    // sda.
    QString dir = QFileInfo(roots.sysDevBlock + QLatin1Char('/') + root->majorMinor).canonicalFilePath();
    if (dir.isEmpty())
        return std::nullopt;
    // From a partition to its disk, and from a mapped device (LVM, crypt)
    // down to the first device beneath it.
    for (int depth = 0; depth < 8; ++depth) {
        if (QFileInfo::exists(dir + QStringLiteral("/partition")))
            dir = QFileInfo(dir).absolutePath();
        // Sorting by name settles which device is followed when there are several, as in a RAID.
        const QStringList below = QDir(dir + QStringLiteral("/slaves")).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
        if (below.isEmpty())
            break;
        const QString next = QFileInfo(dir + QStringLiteral("/slaves/") + below.first()).canonicalFilePath();
        if (next.isEmpty())
            break;
        dir = next;
    }
    // The walk may have left the root device, so the disk's own number is read for the udev
    // lookup. The sysfs serial files are the fallback.
    if (const auto dev = readTrimmed(dir + QStringLiteral("/dev")))
        if (const auto serial = udevProperty(roots.udevData + QStringLiteral("/b") + *dev, QStringLiteral("ID_SERIAL_SHORT")))
            return serial;
    if (const auto serial = readTrimmed(dir + QStringLiteral("/serial")))
        return serial;
    return readTrimmed(dir + QStringLiteral("/device/serial"));
}

}  // namespace identity_detail

namespace {

// Longest hardware address the kernel keeps (netdevice.h).
constexpr unsigned kMaxAddrLen = 32;

// One network interface, put together from the getifaddrs entries that carry its name.
struct Adapter
{
    QString name;
    QByteArray mac;       // current address, 6 bytes, or empty
    QString ipv4;         // first IPv4 address, or empty
    bool up = false;
    bool physical = false;
};

bool allZero(const QByteArray &mac)
{
    return mac.count('\0') == mac.size();
}

// Non-loopback adapters in the kernel's order, adapters backed by a device
// (a network card) before virtual ones (bridges, tunnels, veth pairs), whose
// addresses are often made up at every boot.
std::vector<Adapter> adapters()
{
    std::vector<Adapter> list;
    ifaddrs *head = nullptr;
    if (::getifaddrs(&head) != 0)
        return list;
    // Finds the adapter of that name or adds it, since an interface has one entry per address. The
    // reference holds only until the next addition, because push_back may move the elements.
    auto entry = [&list](const char *name) -> Adapter & {
        const QString n = QString::fromLocal8Bit(name);
        for (Adapter &a : list)
            if (a.name == n)
                return a;
        list.push_back(Adapter{n, {}, {}, false, false});
        return list.back();
    };
    for (ifaddrs *it = head; it; it = it->ifa_next) {
        if (!it->ifa_name || (it->ifa_flags & IFF_LOOPBACK))
            continue;
        Adapter &a = entry(it->ifa_name);
        a.up = a.up || (it->ifa_flags & IFF_UP);
        // An interface can be listed without an address; its up flag has been counted by then.
        if (!it->ifa_addr)
            continue;
        if (it->ifa_addr->sa_family == AF_PACKET) {
            const auto *ll = reinterpret_cast<const sockaddr_ll *>(it->ifa_addr);
            if (ll->sll_halen == 6)
                a.mac = QByteArray(reinterpret_cast<const char *>(ll->sll_addr), 6);
        } else if (it->ifa_addr->sa_family == AF_INET && a.ipv4.isEmpty()) {
            char text[INET_ADDRSTRLEN] = {};
            const auto *in = reinterpret_cast<const sockaddr_in *>(it->ifa_addr);
            if (::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text))
                a.ipv4 = QString::fromLatin1(text);
        }
    }
    ::freeifaddrs(head);
    for (Adapter &a : list)
        a.physical = QFileInfo::exists(QStringLiteral("/sys/class/net/%1/device").arg(a.name));
    // A stable sort keeps the kernel's order within both groups; callers take the first fit, so
    // that order decides their answer.
    std::stable_sort(list.begin(), list.end(), [](const Adapter &x, const Adapter &y) { return x.physical && !y.physical; });
    return list;
}

}  // namespace

std::optional<QByteArray> firstAdapterMac()
{
    for (const Adapter &a : adapters())
        if (a.mac.size() == 6 && !allZero(a.mac))
            return a.mac;
    return std::nullopt;
}

// Asks the driver instead of reading the current address, which software can change. A failed
// ioctl, a length other than six or an all-zero address gives nullopt.
std::optional<QByteArray> permanentMac(const QString &iface)
{
    QString name = iface;
    if (name.isEmpty()) {
        for (const Adapter &a : adapters())
            if (a.mac.size() == 6) {
                name = a.name;
                break;
            }
    }
    const QByteArray ifName = name.toLocal8Bit();
    // Bounds the memcpy below: ifr_name holds IFNAMSIZ bytes including the terminator, which the
    // zeroed request supplies.
    if (ifName.isEmpty() || ifName.size() >= IFNAMSIZ)
        return std::nullopt;

    // The socket is just a handle for the interface ioctl; nothing is sent through it.
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return std::nullopt;
    // struct ethtool_perm_addr ends in a flexible array of `size` bytes.
    alignas(ethtool_perm_addr) unsigned char buffer[sizeof(ethtool_perm_addr) + kMaxAddrLen] = {};
    auto *perm = reinterpret_cast<ethtool_perm_addr *>(buffer);
    perm->cmd = ETHTOOL_GPERMADDR;
    // Going in, size tells the kernel how much room follows the header; coming back, it is the
    // address length, hence the test against 6.
    perm->size = kMaxAddrLen;
    ifreq request {};
    std::memcpy(request.ifr_name, ifName.constData(), static_cast<size_t>(ifName.size()));
    request.ifr_data = reinterpret_cast<char *>(perm);
    const int rc = ::ioctl(fd, SIOCETHTOOL, &request);
    ::close(fd);
    if (rc != 0 || perm->size != 6)
        return std::nullopt;
    const QByteArray mac(reinterpret_cast<const char *>(buffer + sizeof(ethtool_perm_addr)), 6);
    if (allZero(mac))
        return std::nullopt;
    return mac;
}

std::optional<quint32> rootVolumeSerial()
{
    return identity_detail::rootVolumeSerial(identity_detail::SystemRoots{});
}

std::optional<QString> processorId()
{
#if defined(__x86_64__) || defined(__i386__)
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx))
        return std::nullopt;
    // EDX 0xBFEBFBFF and EAX 0x906EA give "BFEBFBFF000906EA"; the zero padding keeps the two
    // halves apart. EBX would make the result vary with the core that runs the call.
    return QStringLiteral("%1%2").arg(edx, 8, 16, QLatin1Char('0')).arg(eax, 8, 16, QLatin1Char('0')).toUpper();
#else
    return std::nullopt;
#endif
}

// Through the order of adapters(), a network card wins over a bridge or tunnel that the kernel
// lists earlier.
std::optional<QString> localIpAddress()
{
    for (const Adapter &a : adapters())
        if (a.up && !a.ipv4.isEmpty())
            return a.ipv4;
    return std::nullopt;
}

std::optional<QString> diskSerial()
{
    return identity_detail::diskSerial(identity_detail::SystemRoots{});
}

// The kernel lets only root read this file, so ordinary users normally get nullopt.
std::optional<QString> boardSerial()
{
    QFile f(QStringLiteral("/sys/class/dmi/id/board_serial"));
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QString text = QString::fromUtf8(f.read(256)).trimmed();
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

std::optional<QString> machineGuid()
{
    // The D-Bus file is consulted when the first can't be opened or is blank.
    for (const char *path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
        QFile f(QString::fromLatin1(path));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromLatin1(f.read(256)).trimmed();
        if (!text.isEmpty())
            return text;
    }
    return std::nullopt;
}

}  // namespace platform
