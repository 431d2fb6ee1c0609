/*
 * Tests the values that identify a machine, in two ways. The fixture tests build a small tree of
 * mount, udev and sysfs files in a temporary folder and pass its paths in a SystemRoots, so the
 * lookup from the root mount to a volume or disk serial runs on known data. The remaining tests
 * call the sources on the real machine, where a value may be absent, and so check its form and its
 * agreement with the kernel's files rather than a fixed result.
 */
#include "platform/machine_identity.h"
#include "platform/machine_identity_detail.h"

#include "testing/test_env.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <arpa/inet.h>

using namespace platform;
using namespace platform::identity_detail;
using platform_test::writeFile;

namespace {

// A small copy of the places the identity sources read.
class IdentityFixture : public ::testing::Test
{
protected:
    // Creates folders and a zero-filled device file but no mount table; a test must call
    // mountRootOn or write the table itself before a root device can be found.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        roots.mountInfo = dir.filePath("mountinfo");
        roots.diskByUuid = dir.filePath("dev/disk/by-uuid");
        roots.udevData = dir.filePath("run/udev/data");
        roots.sysDevBlock = dir.filePath("sys/dev/block");
        for (const QString &d : {roots.diskByUuid, roots.udevData, roots.sysDevBlock, dir.filePath("sys/devices/sda/sda2")})
            ASSERT_TRUE(QDir().mkpath(d));
        device = dir.filePath("dev/sda2");
        ASSERT_TRUE(writeFile(device, QByteArray(4096, '\0')));
    }

    // The root line stands between two others, /proc before it and /home on 8:3 after it, so the
    // lookup has to select by mount point and not by position.
    void mountRootOn(const QString &majorMinor, const QString &source)
    {
        ASSERT_TRUE(writeFile(roots.mountInfo,
                              "21 27 0:20 / /proc rw,relatime - proc proc rw\n"
                              "27 1 " + majorMinor.toUtf8() + " / / rw,relatime shared:1 - ext4 " + QFile::encodeName(source) + " rw\n"
                              "30 27 8:3 / /home rw,relatime - ext4 /dev/sda3 rw\n"));
    }

    // A relative target is resolved from the folder that holds the link, not from the working
    // directory, which is why the tests count their ../ steps from linkPath.
    void link(const QString &target, const QString &linkPath)
    {
        ASSERT_TRUE(QFile::link(target, linkPath)) << linkPath.toStdString();
    }

    QTemporaryDir dir;
    SystemRoots roots;
    QString device;
};

// Dashes are skipped while collecting digits, so ABCD-1234 gives 0xABCD1234. With fewer than eight
// digits, as in 1234-56, or with a character that is not hexadecimal, there is no serial.
TEST(IdentitySerial, FirstEightHexDigitsOfTheUuid)
{
    struct Row
    {
        const char *uuid;
        std::optional<quint32> serial;
    };
    const Row rows[] = {
        {"1a2b3c4d-5e6f-7081-92a3-b4c5d6e7f809", 0x1A2B3C4Du},
        {"ABCD-1234", 0xABCD1234u},            // FAT volume id
        {"0123456789ABCDEF", 0x01234567u},     // NTFS serial
        {"ffffffff-0000-0000-0000-000000000000", 0xFFFFFFFFu},
        {"1234-56", std::nullopt},
        {"xyzw-1234", std::nullopt},
        {"", std::nullopt},
    };
    for (const Row &r : rows)
        EXPECT_EQ(serialFromUuid(r.uuid), r.serial) << r.uuid;
}

TEST_F(IdentityFixture, RootUuidFromUdevData)
{
    mountRootOn("8:2", "/dev/sda2");
    // Data for 8:3 alone must not be used for a root on 8:2; the file name carries the device
    // number.
    ASSERT_TRUE(writeFile(roots.udevData + "/b8:3", "E:ID_FS_UUID=99999999-0000-0000-0000-000000000000\n"));
    EXPECT_EQ(identity_detail::rootVolumeSerial(roots), std::nullopt);
    ASSERT_TRUE(writeFile(roots.udevData + "/b8:2", "S:disk/by-uuid/x\nE:ID_FS_TYPE=ext4\nE:ID_FS_UUID=c0ffee01-2345-6789-abcd-ef0123456789\n"));
    EXPECT_EQ(identity_detail::rootVolumeSerial(roots), 0xC0FFEE01u);
}

TEST_F(IdentityFixture, RootUuidFromByUuidLinks)
{
    mountRootOn("8:2", device);
    const QString other = dir.filePath("dev/sda3");
    ASSERT_TRUE(writeFile(other, "x"));
    link(other, roots.diskByUuid + "/0000aaaa-1111-2222-3333-444444444444");
    // From dev/disk/by-uuid this leads to dev/sda2, the mounted device. The other link points to a
    // different device, so the match depends on resolving targets; the serial then comes from the
    // link's name.
    link("../../sda2", roots.diskByUuid + "/5e6f7081-1111-2222-3333-444444444444");
    EXPECT_EQ(identity_detail::rootVolumeSerial(roots), 0x5E6F7081u);
}

TEST_F(IdentityFixture, RootUuidFromTheSuperblock)
{
    QByteArray image(4096, '\0');
    // An ext superblock starts at byte 1024 and holds its magic number 0xEF53 at offset 56, low
    // byte first, and its UUID at offset 104. With no udev data and no links in this test, the
    // device content is the only source left.
    image[1024 + 56] = char(0x53);
    image[1024 + 57] = char(0xEF);
    const QByteArray uuid = QByteArray::fromHex("8badf00d112233445566778899aabbcc");
    image.replace(1024 + 104, 16, uuid);
    ASSERT_TRUE(writeFile(device, image));
    mountRootOn("8:2", device);
    // The UUID's first four bytes are taken in the order they are stored, 8b ad f0 0d, and not as
    // a little-endian number.
    EXPECT_EQ(identity_detail::rootVolumeSerial(roots), 0x8BADF00Du);

    // Not a known file system: no serial rather than a made-up one.
    ASSERT_TRUE(writeFile(device, QByteArray(4096, '\x5a')));
    EXPECT_EQ(identity_detail::rootVolumeSerial(roots), std::nullopt);
}

// A later mount on the same point covers the earlier one, so 8:2 is the root here and 8:1 is
// hidden.
TEST_F(IdentityFixture, LastMountOnRootWinsAndMissingDataGivesNothing)
{
    ASSERT_TRUE(writeFile(roots.mountInfo, "27 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
                                           "40 27 8:2 / / rw - ext4 /dev/sda2 rw\n"));
    const auto root = rootDevice(roots);
    ASSERT_TRUE(root);
    EXPECT_EQ(root->majorMinor, QStringLiteral("8:2"));
    EXPECT_EQ(root->source, QStringLiteral("/dev/sda2"));
    EXPECT_EQ(identity_detail::rootVolumeSerial(roots), std::nullopt);
    EXPECT_EQ(identity_detail::diskSerial(roots), std::nullopt);

    roots.mountInfo = dir.filePath("absent");
    EXPECT_FALSE(rootDevice(roots));
    EXPECT_EQ(identity_detail::rootVolumeSerial(roots), std::nullopt);
}

// The sources are added from the least to the most preferred, so each new file has to change the
// answer: first device/serial, then the disk's own serial file, then its udev data.
TEST_F(IdentityFixture, DiskSerialOfThePartitionsDisk)
{
    mountRootOn("8:2", "/dev/sda2");
    const QString disk = dir.filePath("sys/devices/sda");
    ASSERT_TRUE(writeFile(disk + "/dev", "8:0\n"));
    ASSERT_TRUE(writeFile(disk + "/sda2/dev", "8:2\n"));
    // The partition file marks sda2 as a part of a disk, so the serial is looked up in the parent
    // folder sda, whose dev file gives 8:0.
    ASSERT_TRUE(writeFile(disk + "/sda2/partition", "2\n"));
    link("../../devices/sda/sda2", roots.sysDevBlock + "/8:2");

    ASSERT_TRUE(QDir().mkpath(disk + "/device"));
    ASSERT_TRUE(writeFile(disk + "/device/serial", "  DEVSERIAL  \n"));
    EXPECT_EQ(identity_detail::diskSerial(roots), QStringLiteral("DEVSERIAL"));
    ASSERT_TRUE(writeFile(disk + "/serial", "SYSSERIAL\n"));
    EXPECT_EQ(identity_detail::diskSerial(roots), QStringLiteral("SYSSERIAL"));
    // The partition's own udev data is not the disk's.
    ASSERT_TRUE(writeFile(roots.udevData + "/b8:2", "E:ID_SERIAL_SHORT=PARTITION\n"));
    EXPECT_EQ(identity_detail::diskSerial(roots), QStringLiteral("SYSSERIAL"));
    // The short serial is preferred even though the longer one, with maker and model in it, comes
    // first.
    ASSERT_TRUE(writeFile(roots.udevData + "/b8:0", "E:ID_SERIAL=Maker_Model_WD-123\nE:ID_SERIAL_SHORT=WD-123\n"));
    EXPECT_EQ(identity_detail::diskSerial(roots), QStringLiteral("WD-123"));
}

// The path to follow is 253:0 to dm-0, through its slaves folder to the partition sda2, up to the
// disk sda, whose number 8:0 names the udev file. The mapped device has no serial of its own here.
TEST_F(IdentityFixture, DiskSerialBeneathAMappedDevice)
{
    mountRootOn("253:0", "/dev/mapper/vg-root");
    const QString dm = dir.filePath("sys/devices/virtual/dm-0");
    ASSERT_TRUE(QDir().mkpath(dm + "/slaves"));
    ASSERT_TRUE(writeFile(dm + "/dev", "253:0\n"));
    link("../../devices/virtual/dm-0", roots.sysDevBlock + "/253:0");
    const QString disk = dir.filePath("sys/devices/sda");
    ASSERT_TRUE(writeFile(disk + "/sda2/partition", "2\n"));
    ASSERT_TRUE(writeFile(disk + "/dev", "8:0\n"));
    link("../../../sda/sda2", dm + "/slaves/sda2");
    ASSERT_TRUE(writeFile(roots.udevData + "/b8:0", "E:ID_SERIAL_SHORT=UNDER-LVM\n"));
    EXPECT_EQ(identity_detail::diskSerial(roots), QStringLiteral("UNDER-LVM"));
}

// On the real machine: shapes and agreement with what the kernel shows.

TEST(MachineIdentity, ProcessorIdMatchesCpuinfo)
{
    const auto id = processorId();
#if defined(__x86_64__) || defined(__i386__)
    ASSERT_TRUE(id);
    EXPECT_TRUE(QRegularExpression("^[0-9A-F]{16}$").match(*id).hasMatch()) << id->toStdString();
    EXPECT_EQ(processorId(), id);
    // EAX of leaf 1 encodes family, model and stepping as /proc/cpuinfo shows them.
    const quint32 eax = id->right(8).toUInt(nullptr, 16);
    const quint32 baseFamily = (eax >> 8) & 0xF;
    // The extended family is added only when the base family is 15; the extended model supplies
    // the high four bits for base families 6 and 15. For example, 0x000906EA gives family 6, model
    // 0x9E (158) and stepping 10.
    const quint32 family = baseFamily == 0xF ? baseFamily + ((eax >> 20) & 0xFF) : baseFamily;
    quint32 model = (eax >> 4) & 0xF;
    if (baseFamily == 0x6 || baseFamily == 0xF)
        model |= ((eax >> 16) & 0xF) << 4;
    const QString cpuinfo = QString::fromLatin1(platform_test::readFile("/proc/cpuinfo"));
    // Only blanks may stand between the name and the colon, so model does not match the line for
    // model name. The first match is used, and a field that is not there skips its comparison.
    const auto field = [&](const char *name) {
        const auto m = QRegularExpression(QStringLiteral("^%1\\s*: (\\d+)$").arg(name), QRegularExpression::MultilineOption).match(cpuinfo);
        return m.hasMatch() ? std::optional<quint32>(m.captured(1).toUInt()) : std::nullopt;
    };
    if (const auto f = field("cpu family")) {
        EXPECT_EQ(family, *f);
    }
    if (const auto m = field("model")) {
        EXPECT_EQ(model, *m);
    }
    if (const auto s = field("stepping")) {
        EXPECT_EQ(eax & 0xF, *s);
    }
#else
    EXPECT_FALSE(id);
#endif
}

TEST(MachineIdentity, AdapterAddressesAreThoseOfARealAdapter)
{
    QStringList sysfsAddresses;
    for (const QString &iface : QDir("/sys/class/net").entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System))
        if (iface != "lo")
            sysfsAddresses << QString::fromLatin1(platform_test::readFile("/sys/class/net/" + iface + "/address")).trimmed();

    // A machine without a usable adapter passes; an address that is reported must belong to an
    // interface other than lo. Both sides are lower-case hex with colons, so they compare as text.
    if (const auto mac = firstAdapterMac()) {
        ASSERT_EQ(mac->size(), 6);
        EXPECT_TRUE(sysfsAddresses.contains(QString::fromLatin1(mac->toHex(':')))) << mac->toHex(':').constData();
        EXPECT_NE(*mac, QByteArray(6, '\0'));
    }
    if (const auto perm = permanentMac()) {
        EXPECT_EQ(perm->size(), 6);
    }
    EXPECT_EQ(permanentMac("lo"), std::nullopt);
    EXPECT_EQ(permanentMac("nosuchif0"), std::nullopt);
    // Linux interface names hold at most 15 characters, so this one must give no value instead of
    // being cut to fit.
    EXPECT_EQ(permanentMac("an-interface-name-far-too-long"), std::nullopt);

    if (const auto ip = localIpAddress()) {
        in_addr parsed {};
        // inet_pton returns 1 only for a well-formed address, which makes this a check of the
        // text's form.
        ASSERT_EQ(::inet_pton(AF_INET, ip->toLatin1().constData(), &parsed), 1) << ip->toStdString();
        EXPECT_FALSE(ip->startsWith("127.")) << ip->toStdString();
    }
}

TEST(MachineIdentity, TextSourcesAreTrimmedOrAbsent)
{
    // Each source may have nothing to offer, but then it must say so with an empty optional and
    // not with an empty string.
    const std::optional<QString> values[] = {machineGuid(), boardSerial(), diskSerial()};
    for (const auto &v : values)
        if (v) {
            EXPECT_FALSE(v->isEmpty());
            EXPECT_EQ(*v, v->trimmed());
        }
    if (QFile::exists("/etc/machine-id")) {
        ASSERT_TRUE(machineGuid());
        EXPECT_TRUE(QRegularExpression("^[0-9a-f]{32}$").match(*machineGuid()).hasMatch());
    }
    // Stable between calls.
    EXPECT_EQ(rootVolumeSerial(), rootVolumeSerial());
}

}  // namespace
