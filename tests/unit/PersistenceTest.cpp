// Persistent objects in real files: round trips, the byte encoding, damaged and hostile files,
// saving that never loses the previous state, and the class registry.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <set>
#include <stdexcept>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "common/ClassRegistrar.h"
#include "common/CopyFromPointer.h"
#include "common/Persist.h"
#include "common/PersistentClassRegistry.h"
#include "common/StateFileError.h"
#include "common/iptstream.h"
#include "common/optstream.h"
#include "support/FileText.h"
#include "support/ScratchDirectory.h"

namespace {

// Every test object alive; a read that fails must bring this back to where it was.
std::atomic<int> liveObjects{0};

// The parts every test class shares: counting, copying and its registered name.
template <class Self>
class Counted : public Persistent {
public:
    // Self is the class that derives from Counted<Self>, so the downcast of *this holds and
    // CopyFromPointerAs works on the concrete type. A class given another class's Self would make
    // this cast undefined.
    void CopyFromPointer(const Persistent* other) override { CopyFromPointerAs(static_cast<Self&>(*this), other); }
    const char* GetRealClassName() const override { return Self::className; }
    // The copy comes from Self's own copy constructor. A class that owns pointers therefore has to
    // copy what they point at; with the default constructor both objects would delete the same
    // children.
    Persistent* CreateCopy() const override { return new Self(static_cast<const Self&>(*this)); }

protected:
    // The count is atomic because the registry's thread test creates and destroys these objects
    // from four threads at once.
    Counted() { ++liveObjects; }
    // No move constructor is declared, so moving an object binds to this one too and is counted.
    // That keeps the count right when a vector of values grows, since the moved-from element is
    // destroyed and counted down as well.
    Counted(const Counted& other) : Persistent(other) { ++liveObjects; }
    // Assignment creates no object, so it leaves the count alone.
    Counted& operator=(const Counted&) = default;
    ~Counted() override { --liveObjects; }
};

// The fixed 32-bit type makes this an Int32Enum. The negative value shows that the sign survives:
// -5 is stored as the bytes fb ff ff ff.
enum class PersistShape : std::int32_t { round = 0, square = 1, odd = -5 };

enum PersistLoose { looseA, looseB };
// Refused as well, because a stored enum takes four bytes and a 64-bit value would not fit.
enum class PersistWide : std::int64_t { wide };
static_assert(Int32Enum<PersistShape>);
static_assert(!Int32Enum<PersistLoose>, "without a fixed type some int32 values are no valid enum value");
static_assert(!Int32Enum<PersistWide>);

// The plain kind of element, which PersistNode and PersistSlots hold by value. It does not
// override Version, and the hand-made files give it version 0.
class PersistValue : public Counted<PersistValue> {
public:
    static constexpr const char* className = "PersistValue";
    PersistValue() = default;
    PersistValue(std::string label, std::int32_t weight) : label(std::move(label)), weight(weight) {}
    // One method serves both directions, so the order of the Transfer calls is the file layout.
    // The value ("red", 1) takes 11 bytes: four for the length, three for the text and four for
    // the weight. Changing the order here means changing the hand-made files that spell it out.
    void ReadAndWrite(ptstream& s, direction d, unsigned) override {
        Transfer(s, d, label);
        Transfer(s, d, weight);
    }
    bool operator==(const PersistValue& other) const { return label == other.label && weight == other.weight; }

    std::string label;
    std::int32_t weight = 0;
};

// A tree node with a field of each kind the stream handles: text, number, flag, enum, owned
// pointers, a back pointer and values. It owns its children and deletes them, while parent is just
// a look back at the owner.
class PersistNode : public Counted<PersistNode> {
public:
    static constexpr const char* className = "PersistNode";
    PersistNode() = default;
    PersistNode(std::string name, std::int32_t number, bool flag, PersistShape shape)
        : name(std::move(name)), number(number), flag(flag), shape(shape) {}
    // Copies the whole subtree. Adopt points each copied child at this new node, not at the
    // original's, and keeps null entries so that positions match. The copy's own parent stays null
    // and its readVersion stays at 99, since neither is in the initializer list.
    PersistNode(const PersistNode& other)
        : Counted(other), name(other.name), number(other.number), flag(other.flag), shape(other.shape),
          values(other.values) {
        for (const PersistNode* child : other.children) Adopt(child ? new PersistNode(*child) : nullptr);
    }
    // Copying from another object moves a copy in: the children change hands, the old ones go
    // with other.
    PersistNode& operator=(PersistNode&& other) noexcept {
        name = std::move(other.name);
        number = other.number;
        flag = other.flag;
        shape = other.shape;
        // Swapping hands this node's former children to other, whose destructor then deletes them.
        // Overwriting the vector would leak them.
        children.swap(other.children);
        // The children taken over still point back at other, so they are turned to this node
        // before other goes away.
        for (PersistNode* child : children)
            if (child) child->parent = this;
        parent = other.parent;
        values = std::move(other.values);
        readVersion = other.readVersion;
        return *this;
    }
    // Deleting a null child does nothing, so null entries need no check. The parent is left alone
    // because it owns this node and may be in the middle of its own destructor.
    ~PersistNode() override {
        for (PersistNode* child : children) delete child;
    }

    // The version written with each node. A file that holds a higher one is refused, as the
    // newer_version case checks with 3.
    unsigned Version() const override { return 2; }
    // The children come before parent and values, so a whole subtree is stored inside its node
    // ahead of the node's last two fields. Bytes::NodeHead and Leaf follow this order and must
    // change with it.
    void ReadAndWrite(ptstream& s, direction d, unsigned version) override {
        if (d == dirRead) readVersion = version;
        Transfer(s, d, name);
        Transfer(s, d, number);
        Transfer(s, d, flag);
        Transfer(s, d, shape);
        // The container takes ownership of the objects read. The parent below does not: an object
        // first met there must still turn up in some container, or the read fails with "that
        // nothing holds".
        TransferPointers(s, d, children);
        TransferPointer(s, d, parent);
        TransferValues(s, d, values);
    }

    // Takes ownership of child, which must come from new. A null is kept as an empty slot and
    // returned as null, so a caller that builds further on the result has to pass a real node.
    PersistNode* Adopt(PersistNode* child) {
        if (child) child->parent = this;
        children.push_back(child);
        return child;
    }

    std::string name;
    std::int32_t number = 0;
    bool flag = false;
    PersistShape shape = PersistShape::round;
    std::vector<PersistNode*> children;
    PersistNode* parent = nullptr;
    std::vector<PersistValue> values;
    // Differs from Version(), so the round trip's check for 2 can succeed only if ReadAndWrite was
    // handed the stored version.
    unsigned readVersion = 99;
};

// Neither pointer may be null, and a node's name must not change while it is in the set. Two nodes
// of the same name count as equal, so the set refuses the second; the duplicate_in_set case relies
// on this.
struct ByName {
    bool operator()(const PersistNode* a, const PersistNode* b) const { return a->name < b->name; }
};

class PersistGroup : public Counted<PersistGroup> {
public:
    static constexpr const char* className = "PersistGroup";
    PersistGroup() = default;
    // Copies the members themselves, since both groups delete theirs.
    PersistGroup(const PersistGroup& other) : Counted(other) {
        for (const PersistNode* member : other.members) members.insert(new PersistNode(*member));
    }
    // After the swap the former members belong to other and are deleted with it.
    PersistGroup& operator=(PersistGroup&& other) noexcept {
        members.swap(other.members);
        return *this;
    }
    ~PersistGroup() override {
        for (PersistNode* member : members) delete member;
    }
    void ReadAndWrite(ptstream& s, direction d, unsigned) override { TransferPointers(s, d, members); }

    std::set<PersistNode*, ByName> members;
};

// Careless code that catches a read error and carries on.
class PersistSwallower : public Counted<PersistSwallower> {
public:
    static constexpr const char* className = "PersistSwallower";
    void ReadAndWrite(ptstream& s, direction d, unsigned) override {
        // The error is caught, but the stream stays failed. The error_swallowed_by_a_class case
        // ends right after the version, so the text's length cannot be read, and it expects the
        // read as a whole to report the error all the same.
        try {
            Transfer(s, d, text);
        } catch (const StateFileError&) {
        }
    }
    std::string text;
};

// Registered only while a test holds its registrar.
class PersistScratch : public Counted<PersistScratch> {
public:
    static constexpr const char* className = "PersistScratch";
    void ReadAndWrite(ptstream& s, direction d, unsigned) override { Transfer(s, d, number); }
    std::int32_t number = 0;
};

// Writes nothing at all, which a value element may not.
class PersistSilent : public Counted<PersistSilent> {
public:
    static constexpr const char* className = "PersistSilent";
    void ReadAndWrite(ptstream&, direction, unsigned) override {}
};

// An allocator that remembers the largest block its containers asked for, in elements: what a
// read built for them, whether or not it then failed.
template <class T>
struct PeakCounting {
    using value_type = T;
    PeakCounting() = default;
    // Allocators must convert between element types, because a container may rebind its allocator
    // to a type of its own. There is no state to carry over.
    template <class U>
    PeakCounting(const PeakCounting<U>&) {}
    T* allocate(std::size_t n) {
        // Recorded before the memory is requested, so the peak covers blocks that are released
        // again when a read fails and its objects are destroyed.
        peakElements = std::max(peakElements, n);
        return std::allocator<T>().allocate(n);
    }
    void deallocate(T* p, std::size_t n) { std::allocator<T>().deallocate(p, n); }
    // There are no data members, so two instances compare equal. Memory from one may then be freed
    // through another, which swapping the containers in PersistSlots relies on.
    bool operator==(const PeakCounting&) const = default;
    // One counter per element type, shared by the containers that use it. It keeps its value
    // between tests, so a test must set it to zero before the read it measures.
    static inline std::size_t peakElements = 0;
};

// Containers of both kinds, each watched by its own allocator.
class PersistSlots : public Counted<PersistSlots> {
public:
    static constexpr const char* className = "PersistSlots";
    PersistSlots() = default;
    PersistSlots(const PersistSlots& other) : Counted(other), values(other.values) {
        for (const PersistNode* node : other.nodes) nodes.push_back(node ? new PersistNode(*node) : nullptr);
    }
    PersistSlots& operator=(PersistSlots&& other) noexcept {
        nodes.swap(other.nodes);
        values.swap(other.values);
        return *this;
    }
    ~PersistSlots() override {
        for (PersistNode* node : nodes) delete node;
    }
    // The nodes come first, then the values. A flood file that targets one of them has to store a
    // zero count for the other in its place.
    void ReadAndWrite(ptstream& s, direction d, unsigned) override {
        TransferPointers(s, d, nodes);
        TransferValues(s, d, values);
    }

    std::vector<PersistNode*, PeakCounting<PersistNode*>> nodes;
    std::vector<PersistValue, PeakCounting<PersistValue>> values;
};

// These are built before main, so the classes can be created by name in every test. PersistScratch
// is left out because its test checks what happens before and after registration, and
// PersistSilent because it is not read by name.
ClassRegistrar<PersistValue> persistValueClassRegistrar;
ClassRegistrar<PersistNode> persistNodeClassRegistrar;
ClassRegistrar<PersistGroup> persistGroupClassRegistrar;
ClassRegistrar<PersistSwallower> persistSwallowerClassRegistrar;
ClassRegistrar<PersistSlots> persistSlotsClassRegistrar;

// Hand-made files in the documented encoding.
class Bytes {
public:
    // Like the other appending methods it returns the object itself, so that a file can be written
    // as one chain in the order of its bytes.
    Bytes& Byte(std::uint8_t b) {
        data.push_back(static_cast<char>(b));
        return *this;
    }
    // The low byte goes first, whatever the machine's own order. The value 1000 is 0x3e8 and
    // becomes e8 03 00 00. Going through the unsigned type keeps the shifts well defined for
    // negative values: -2 becomes fe ff ff ff.
    Bytes& Int(std::int32_t value) {
        const auto bits = static_cast<std::uint32_t>(value);
        for (int shift = 0; shift < 32; shift += 8) Byte(static_cast<std::uint8_t>(bits >> shift));
        return *this;
    }
    // The length counts bytes and no terminator follows, so a text may contain null bytes. "red"
    // becomes 03 00 00 00 and then the three letters.
    Bytes& Str(const std::string& text) {
        Int(static_cast<std::int32_t>(text.size()));
        data += text;
        return *this;
    }
    // A pointer starts with a tag byte: 0 for null, 1 for an object stored here with class name,
    // version and fields, 2 for one that appeared earlier.
    Bytes& Null() { return Byte(0); }
    Bytes& Object(const std::string& className, std::int32_t version) { return Byte(1).Str(className).Int(version); }
    // Objects are numbered from 0 in the order their tag 1 appears, so a node counts before its
    // children. In a file with a root and one child, the child names its parent as Ref(0).
    Bytes& Ref(std::int32_t index) { return Byte(2).Int(index); }
    // A node's fields before its children.
    Bytes& NodeHead(const std::string& name) { return Object("PersistNode", 2).Str(name).Int(0).Byte(0).Int(0); }
    // A node without children or values, its parent null or the object read as number parent.
    Bytes& Leaf(const std::string& name) { return NodeHead(name).Int(0).Null().Int(0); }
    // Like Leaf, but the parent is a reference to an object whose reading has already begun.
    Bytes& ChildLeaf(const std::string& name, std::int32_t parent) { return NodeHead(name).Int(0).Ref(parent).Int(0); }

    std::string data;
};

// A tree of the awkward values: both ends of the int32 range, a negative number, an empty label, a
// null child between two real ones, and a grandchild that sits one level deeper. The caller owns
// the root and through it the rest.
std::unique_ptr<PersistNode> SampleTree() {
    auto root = std::make_unique<PersistNode>("root", 0x01020304, true, PersistShape::square);
    root->values = {PersistValue("red", 1), PersistValue("", INT32_MIN)};
    root->Adopt(new PersistNode("a", -1, false, PersistShape::odd));
    root->Adopt(nullptr);
    // The explicit length 3 keeps the null byte and the letter after it; a plain literal would
    // stop at "b".
    PersistNode* b = root->Adopt(new PersistNode(std::string("b\0b", 3), INT32_MAX, true, PersistShape::round));
    // 1234 is no named shape but is a valid value, since the enum has a fixed type. It must come
    // back unchanged.
    b->Adopt(new PersistNode("grandchild", 7, true, static_cast<PersistShape>(1234)));
    b->values = {PersistValue("blue", 2)};
    return root;
}

// Compares two trees field by field and goes down into the children. The parent of the topmost
// node is not compared, so a subtree can be checked on its own. A failed ASSERT ends just the
// current level, and the levels above carry on.
void ExpectSameTree(const PersistNode& expected, const PersistNode& actual) {
    EXPECT_EQ(actual.name, expected.name);
    EXPECT_EQ(actual.number, expected.number);
    EXPECT_EQ(actual.flag, expected.flag);
    EXPECT_EQ(actual.shape, expected.shape);
    EXPECT_EQ(actual.values, expected.values);
    ASSERT_EQ(actual.children.size(), expected.children.size()) << expected.name;
    for (std::size_t i = 0; i < expected.children.size(); ++i) {
        // Both sides must be null or neither, because the lines below dereference them.
        ASSERT_EQ(actual.children[i] == nullptr, expected.children[i] == nullptr) << expected.name << " " << i;
        if (expected.children[i] == nullptr) continue;
        EXPECT_EQ(actual.children[i]->parent, &actual) << "the back pointer is the object read";
        ExpectSameTree(*expected.children[i], *actual.children[i]);
    }
}

class PersistenceTest : public ::testing::Test {
protected:
    // The test compares with the count found here, not with zero, so a leak in one test does not
    // fail the ones after it.
    void SetUp() override {
        liveAtStart = liveObjects;
    }
    // Runs after the test body's local objects are gone, so whatever is still counted has leaked.
    // The tests that read damaged files depend on this check for their cleanup.
    void TearDown() override {
        EXPECT_EQ(liveObjects, liveAtStart) << "test objects leaked or freed twice";
    }

    std::string Path(const std::string& name) const { return (directory / name).string(); }
    // A new file each time: truncating one in place makes some file systems flush it.
    void WriteFile(const std::string& name, const std::string& bytes) const {
        std::filesystem::remove(Path(name));
        std::ofstream(Path(name), std::ios::binary) << bytes;
    }
    std::string ReadFile(const std::string& name) const { return FileText(Path(name)); }
    std::vector<std::string> FileNames() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(directory))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    // Writes the pointer form, which records the class, so that Load can create the object again
    // without knowing its type. The result is that of Commit; without that call the target would
    // stay as it was.
    bool Save(const std::string& name, const Persistent* root) const {
        optstream out(Path(name));
        out << root;
        return out.Commit();
    }
    // A damaged file makes this throw StateFileError. Otherwise the caller owns the object, and
    // with it the objects it holds.
    std::unique_ptr<Persistent> Load(const std::string& name) const {
        iptstream in(Path(name));
        Persistent* root = nullptr;
        in >> root;
        return std::unique_ptr<Persistent>(root);
    }
    // The read error's subject, or "" (with a failure) when the read did not fail as it should.
    std::string ReadError(const std::string& name) const {
        iptstream in(Path(name));
        try {
            Persistent* root = nullptr;
            in >> root;
            delete root;
            ADD_FAILURE() << "read without error";
        } catch (const StateFileError& e) {
            EXPECT_EQ(e.GetMessage(), "Invalid state file");
            EXPECT_FALSE(in.good());
            // The failure must stick: code that goes on after an error gets the exception again,
            // not the bytes that happen to come next.
            EXPECT_THROW(in.ReadBool(), StateFileError) << "a failed stream keeps failing";
            return e.GetSubject();
        }
        return "";
    }

    ScratchDirectory scratch{"persist"};
    // Must stay below scratch, from which it is initialized; members are set up in the order of
    // their declaration.
    const std::filesystem::path directory = scratch.Path();
    int liveAtStart = 0;
};

TEST_F(PersistenceTest, RoundTripKeepsEveryFieldKindNullsAndBackPointers) {
    const auto tree = SampleTree();
    ASSERT_TRUE(Save("state", tree.get()));
    const auto restored = Load("state");
    auto* root = dynamic_cast<PersistNode*>(restored.get());
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->parent, nullptr);
    EXPECT_EQ(root->readVersion, 2u) << "ReadAndWrite gets the version stored in the file";
    ExpectSameTree(*tree, *root);
    EXPECT_EQ(FileNames(), std::vector<std::string>{"state"});
}

TEST_F(PersistenceTest, SetOfPointersRoundTripsInItsOrder) {
    PersistGroup group;
    // Inserted out of order on purpose. ByName sorts them, so the names must come back as kb0,
    // kb1, kb2.
    for (const char* name : {"kb2", "kb0", "kb1"}) group.members.insert(new PersistNode(name, 0, false, PersistShape::round));
    ASSERT_TRUE(Save("state", &group));
    const auto restored = Load("state");
    auto* read = dynamic_cast<PersistGroup*>(restored.get());
    ASSERT_NE(read, nullptr);
    std::vector<std::string> names;
    for (const PersistNode* member : read->members) names.push_back(member->name);
    EXPECT_EQ(names, (std::vector<std::string>{"kb0", "kb1", "kb2"}));
}

TEST_F(PersistenceTest, PointerFormWritesTagsAndAnObjectWrittenTwiceOnce) {
    PersistValue value("x", 5);
    {
        optstream out(Path("state"));
        // Writes a new object, a null and a repeat. The repeat takes five bytes, tag 2 and the
        // index 0, in place of a second copy.
        out << &value << static_cast<const Persistent*>(nullptr) << &value;
        ASSERT_TRUE(out.Commit());
    }
    EXPECT_EQ(ReadFile("state"), Bytes().Object("PersistValue", 0).Str("x").Int(5).Null().Ref(0).data);

    iptstream in(Path("state"));
    Persistent* first = nullptr;
    // Starts out non-null, so the check below shows that reading a null really sets the pointer.
    Persistent* null = &value;
    Persistent* again = nullptr;
    in >> first >> null >> again;
    // One owner is enough, because again points at the same object. A second owner would delete it
    // twice.
    const std::unique_ptr<Persistent> owned(first);
    ASSERT_NE(dynamic_cast<PersistValue*>(first), nullptr);
    EXPECT_EQ(*dynamic_cast<PersistValue*>(first), value);
    EXPECT_EQ(null, nullptr);
    EXPECT_EQ(again, first) << "the second occurrence is the same object";
    EXPECT_TRUE(in.good());
}

TEST_F(PersistenceTest, InPlaceFormFillsAnExistingObjectAndAppendsToItsContainers) {
    PersistNode written("top", 4, true, PersistShape::odd);
    written.values = {PersistValue("v", 1)};
    PersistNode* child = written.Adopt(new PersistNode("child", 5, false, PersistShape::round));
    // The parent would refer to an object written in place, which has no number in the file, and
    // the save would fail. The grandchild may keep its parent, because child is written through a
    // pointer and can be referred to.
    child->parent = nullptr;
    child->Adopt(new PersistNode("grandchild", 6, true, PersistShape::square));
    {
        optstream out(Path("state"));
        out << written;
        ASSERT_TRUE(out.Commit());
    }
    // Seven bytes are the length of "top" and its three letters. The pointer form would begin with
    // a tag and the class name here.
    EXPECT_EQ(ReadFile("state").substr(0, 7), Bytes().Str("top").data) << "no class is recorded";

    PersistNode node;
    // A child that is there before the read tells appending from replacing: the vector must end
    // with two entries, the new one last.
    node.Adopt(new PersistNode("already there", 0, false, PersistShape::round));
    iptstream in(Path("state"));
    in >> node;
    EXPECT_EQ(node.name, "top");
    EXPECT_EQ(node.values, written.values);
    ASSERT_EQ(node.children.size(), 2u) << "reading appends";
    EXPECT_EQ(node.children[0]->name, "already there");
    ExpectSameTree(*child, *node.children[1]);
    EXPECT_EQ(node.children[1]->parent, nullptr);
}

TEST_F(PersistenceTest, PointerToAnObjectWrittenInPlaceFailsTheSave) {
    WriteFile("state", "old");
    const auto tree = SampleTree();
    optstream out(Path("state"));
    // Writing *tree in place gives the root no number, yet its children point back to it. The
    // stream therefore turns bad during the write, and Commit must leave the old file standing.
    out << *tree;
    EXPECT_FALSE(out.good()) << "the children's back pointers could not be restored";
    EXPECT_FALSE(out.Commit());
    EXPECT_EQ(ReadFile("state"), "old");
}

TEST_F(PersistenceTest, FundamentalsHaveOneByteLayoutOnEveryArchitecture) {
    {
        optstream out(Path("state"));
        out.WriteInt32(0x01020304);
        out.WriteInt32(-2);
        out.WriteBool(true);
        out.WriteBool(false);
        out.WriteString("ab");
        // A count is checked against the bytes left when it is read, as the huge_count case shows,
        // so the flag after it stands in for the one element.
        out.WriteCount(1);
        out.WriteBool(true);
        ASSERT_TRUE(out.Commit());
    }
    // The literal is split before "ab" because a and b are hex digits and would be taken into the
    // escape \x00. The length is given since the text contains null bytes: 4 + 4 + 1 + 1 + 6 + 4 +
    // 1 makes 21.
    const std::string expected("\x04\x03\x02\x01\xfe\xff\xff\xff\x01\x00\x02\x00\x00\x00" "ab\x01\x00\x00\x00\x01", 21);
    EXPECT_EQ(ReadFile("state"), expected);

    iptstream in(Path("state"));
    EXPECT_EQ(in.ReadInt32(), 0x01020304);
    EXPECT_EQ(in.ReadInt32(), -2);
    EXPECT_TRUE(in.ReadBool());
    EXPECT_FALSE(in.ReadBool());
    std::string text;
    in.ReadString(text);
    EXPECT_EQ(text, "ab");
    EXPECT_EQ(in.ReadCount(), 1u);
    EXPECT_TRUE(in.ReadBool());
    EXPECT_THROW(in.ReadBool(), StateFileError);
}

TEST_F(PersistenceTest, AnyNonZeroByteReadsAsTrue) {
    // The length 4 is needed because the first byte is null and would otherwise end the string at
    // once.
    WriteFile("state", std::string("\x00\x01\x7f\xff", 4));
    iptstream in(Path("state"));
    for (const bool expected : {false, true, true, true}) EXPECT_EQ(in.ReadBool(), expected);
}

TEST_F(PersistenceTest, TransferMovesNumbersFlagsAndEnumsBothWays) {
    std::int32_t number = -9;
    bool flag = true;
    PersistShape shape = PersistShape::odd;
    {
        optstream out(Path("state"));
        Transfer(out, dirWrite, number);
        Transfer(out, dirWrite, flag);
        Transfer(out, dirWrite, shape);
        ASSERT_TRUE(out.Commit());
    }
    // The variables are reset so that a Transfer that reads nothing cannot pass on the values left
    // from writing.
    number = 0;
    flag = false;
    shape = PersistShape::round;
    iptstream in(Path("state"));
    Transfer(in, dirRead, number);
    Transfer(in, dirRead, flag);
    Transfer(in, dirRead, shape);
    EXPECT_EQ(number, -9);
    EXPECT_TRUE(flag);
    EXPECT_EQ(shape, PersistShape::odd);
}

// Fields listed in one Transfer are written as each alone would be, wherever they fall
// against the writer's buffer (64 KiB at first, written out at 1 MiB) and however long their
// strings, and read back the same.
struct FieldsTogether {
    // Either 0 or at least 4, because the bytes ahead are written as a string, which takes four
    // for its length.
    std::size_t before;  // bytes written ahead of the fields
    std::size_t textLength;
};

class PersistenceFieldsTogether : public PersistenceTest, public ::testing::WithParamInterface<FieldsTogether> {};

TEST_P(PersistenceFieldsTogether, HaveTheLayoutOfEachAloneAndReadBack) {
    // For 65506 bytes ahead the padding has 65502 letters, and its length field takes the other
    // four.
    const std::string padding(GetParam().before == 0 ? 0 : GetParam().before - 4, 'p');
    std::int32_t number = -7;
    std::atomic<std::int32_t> counter{0x01020304};
    bool flag = true;
    PersistShape shape = PersistShape::odd;
    std::string text(GetParam().textLength, 't');
    std::atomic<bool> cancelled{false};
    std::string tail = "tail";
    {
        optstream out(Path("state"));
        if (GetParam().before != 0) out.WriteString(padding);
        // The four fields ahead of the text take 4 + 4 + 1 + 4 = 13 bytes. With a text of 3 the
        // whole list takes 29: 13, then 7 for the text, 1 for the flag and 8 for the tail. The
        // atomic fields must look just like plain ones in the file.
        Transfer(out, dirWrite, number, counter, flag, shape, text, cancelled, tail);
        ASSERT_TRUE(out.Commit());
    }
    Bytes expected;
    if (GetParam().before != 0) expected.Str(padding);
    expected.Int(-7).Int(0x01020304).Byte(1).Int(-5).Str(text).Byte(0).Str("tail");
    ASSERT_EQ(ReadFile("state"), expected.data);

    std::int32_t numberRead = 0;
    std::atomic<std::int32_t> counterRead{0};
    bool flagRead = false;
    PersistShape shapeRead = PersistShape::round;
    std::string textRead;
    // Starts as true because false was written; a value left untouched would show.
    std::atomic<bool> cancelledRead{true};
    std::string tailRead;
    iptstream in(Path("state"));
    if (GetParam().before != 0) {
        std::string paddingRead;
        in.ReadString(paddingRead);
    }
    Transfer(in, dirRead, numberRead, counterRead, flagRead, shapeRead, textRead, cancelledRead, tailRead);
    EXPECT_EQ(numberRead, -7);
    EXPECT_EQ(counterRead.load(), 0x01020304);
    EXPECT_TRUE(flagRead);
    EXPECT_EQ(shapeRead, PersistShape::odd);
    EXPECT_EQ(textRead, text);
    EXPECT_FALSE(cancelledRead.load());
    EXPECT_EQ(tailRead, "tail");
}

// The positions matter. After 65506 bytes the 29 bytes of fields end one short of 64 KiB. After
// 65528 the two numbers end exactly there and the flag begins the next stretch. After 65535 the
// first number is split behind its first byte. The long texts outgrow the buffer by themselves,
// and the last two cases repeat this around 1 MiB.
INSTANTIATE_TEST_SUITE_P(
    AcrossTheBuffer, PersistenceFieldsTogether,
    ::testing::Values(FieldsTogether{0, 0}, FieldsTogether{0, 3}, FieldsTogether{65536 - 30, 3},
                      FieldsTogether{65536 - 8, 3}, FieldsTogether{65536 - 1, 0}, FieldsTogether{65536, 3},
                      FieldsTogether{0, 65536}, FieldsTogether{100, 70000}, FieldsTogether{65536 - 20, 65536 - 20},
                      FieldsTogether{(1 << 20) - 8, 3}, FieldsTogether{(1 << 20) - 100, 1 << 20}),
    [](const ::testing::TestParamInfo<FieldsTogether>& info) {
        // Test names must be unique and use letters and digits, so both numbers go in.
        return "After" + std::to_string(info.param.before) + "Text" + std::to_string(info.param.textLength);
    });

TEST_F(PersistenceTest, StreamOfTheWrongDirectionIsAProgrammingError) {
    WriteFile("input", "");
    iptstream in(Path("input"));
    optstream out(Path("output"));
    std::string text;
    // The exception is logic_error and not StateFileError, so a caller's mistake is not mistaken
    // for a damaged file, which callers may catch and survive.
    EXPECT_THROW(Transfer(out, dirRead, text), std::logic_error);
    EXPECT_THROW(Transfer(in, dirWrite, text), std::logic_error);
}

TEST_F(PersistenceTest, ValueElementThatWritesNothingIsAProgrammingError) {
    WriteFile("state", "old");
    optstream out(Path("state"));
    // An element of no bytes would leave a count that cannot be held against the bytes left in the
    // file, the check behind the huge_value_count case.
    std::vector<PersistSilent> values(1);
    EXPECT_THROW(TransferValues(out, dirWrite, values), std::logic_error);
}

TEST_F(PersistenceTest, ObjectReferredToBeforeItsContainerHoldsItIsRead) {
    // root(0) holds a(1), whose parent is b(2), read there first and held by root later.
    const Bytes file = Bytes()
                           .NodeHead("root").Int(2)
                           .NodeHead("a").Int(0).ChildLeaf("b", 0).Int(0)
                           .Ref(2)
                           .Null().Int(0);
    WriteFile("state", file.data);
    const auto restored = Load("state");
    auto* root = dynamic_cast<PersistNode*>(restored.get());
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(root->children.size(), 2u);
    EXPECT_EQ(root->children[0]->name, "a");
    EXPECT_EQ(root->children[1]->name, "b");
    // Object 2 was created while reading a's parent, before any container held it. The later
    // reference in root's children must give that same object, not another copy.
    EXPECT_EQ(root->children[0]->parent, root->children[1]);
    EXPECT_EQ(root->children[1]->parent, root);
}

TEST_F(PersistenceTest, NestingIsRefusedBeyondTheLimitBothWays) {
    for (const unsigned depth : {ptstream::maxNesting, ptstream::maxNesting + 1}) {
        auto root = std::make_unique<PersistNode>("0", 0, false, PersistShape::round);
        PersistNode* deepest = root.get();
        // The root counts as the first level, so the loop adds depth - 1 nodes. A tree of exactly
        // maxNesting levels must be saved and read back, and one more level must be refused.
        for (unsigned level = 1; level < depth; ++level)
            deepest = deepest->Adopt(new PersistNode(std::to_string(level), 0, false, PersistShape::round));
        WriteFile("state", "old");
        const bool saved = Save("state", root.get());
        EXPECT_EQ(saved, depth <= ptstream::maxNesting) << depth;
        if (saved) {
            const auto restored = Load("state");
            ASSERT_NE(dynamic_cast<PersistNode*>(restored.get()), nullptr);
            ExpectSameTree(*root, *dynamic_cast<PersistNode*>(restored.get()));
        } else {
            EXPECT_EQ(ReadFile("state"), "old");
        }
    }
    Bytes deep;
    // Writes maxNesting + 1 nodes, each announcing one child, and then ends. The expected message
    // shows that the depth is checked before the reader runs into the end of the file.
    for (unsigned level = 0; level <= ptstream::maxNesting; ++level) deep.NodeHead("n").Int(1);
    WriteFile("deep", deep.data);
    EXPECT_NE(ReadError("deep").find("nested deeper"), std::string::npos);
}

struct BadFile {
    const char* name;
    Bytes file;
    // A part of the error's subject, so that each case proves it was refused for its own reason
    // and not for an earlier one.
    const char* expected;
};
// GoogleTest finds this through the argument's namespace and prints the case's name when a test
// fails, in place of the raw bytes of the struct.
void PrintTo(const BadFile& c, std::ostream* out) { *out << c.name; }

class PersistenceBadFile : public PersistenceTest, public ::testing::WithParamInterface<BadFile> {};

// ReadError checks that the read fails and the stream stays failed. That the objects built so far
// are freed is checked in TearDown by the live count.
TEST_P(PersistenceBadFile, RaisesTheReadErrorAndFreesEverything) {
    WriteFile("state", GetParam().file.data);
    const std::string subject = ReadError("state");
    EXPECT_NE(subject.find(GetParam().expected), std::string::npos) << subject;
    EXPECT_EQ(ReadFile("state"), GetParam().file.data) << "reading never changes the file";
}

// Most files stop where the error is due, so a reader that noticed it late would report "file ends
// inside" and fail the case. In inside_itself, for example, nothing follows the reference to the
// root. The file of held_by_nothing is complete, since an object without an owner can be told only
// once the rest has been read.
INSTANTIATE_TEST_SUITE_P(
    PersistenceFiles, PersistenceBadFile,
    ::testing::Values(
        BadFile{"empty", Bytes(), "file ends inside"},
        BadFile{"unknown_tag", Bytes().Byte(3), "unknown object tag"},
        BadFile{"unknown_class", Bytes().Object("NoSuchClass", 0), "unknown class NoSuchClass"},
        BadFile{"newer_version", Bytes().Object("PersistNode", 3), "newer version 3"},
        BadFile{"wrong_class_in_container", Bytes().NodeHead("r").Int(1).Object("PersistValue", 0).Str("v").Int(1),
                "class PersistValue where it does not belong"},
        BadFile{"wrong_class_as_back_pointer", Bytes().NodeHead("r").Int(0).Object("PersistGroup", 0).Int(0),
                "class PersistGroup where it does not belong"},
        BadFile{"reference_not_yet_read", Bytes().NodeHead("r").Int(1).Ref(1), "reference to object 1 of 1 read"},
        BadFile{"negative_reference", Bytes().NodeHead("r").Int(0).Ref(-1), "reference to object -1"},
        BadFile{"huge_count", Bytes().NodeHead("r").Int(INT32_MAX), "element count 2147483647 with 0 bytes left"},
        BadFile{"negative_count", Bytes().NodeHead("r").Int(-1), "element count -1"},
        BadFile{"huge_string", Bytes().Object("PersistNode", 2).Int(INT32_MAX).Str("abc"), "string length 2147483647"},
        BadFile{"huge_value_count", Bytes().NodeHead("r").Int(0).Null().Int(1000), "element count 1000"},
        BadFile{"inside_itself", Bytes().NodeHead("r").Int(1).Ref(0), "an object inside itself"},
        BadFile{"in_two_containers", Bytes().NodeHead("r").Int(2).ChildLeaf("a", 0).Ref(1), "an object in two containers"},
        BadFile{"held_by_nothing", Bytes().NodeHead("r").Int(0).ChildLeaf("orphan", 0).Int(0), "that nothing holds"},
        BadFile{"duplicate_in_set", Bytes().Object("PersistGroup", 0).Int(2).Leaf("same").Leaf("same"),
                "a container refused an entry"},
        BadFile{"error_swallowed_by_a_class", Bytes().Object("PersistSwallower", 0), "file ends inside"},
        BadFile{"truncated_inside_grandchild", Bytes().NodeHead("r").Int(1).NodeHead("c").Int(1).NodeHead("g"),
                "file ends inside"}),
    [](const ::testing::TestParamInfo<BadFile>& info) { return std::string(info.param.name); });

TEST_F(PersistenceTest, TruncationAtEveryByteGivesTheReadError) {
    const auto tree = SampleTree();
    ASSERT_TRUE(Save("state", tree.get()));
    const std::string full = ReadFile("state");
    // Taken while the sample tree is alive, so the loop sees just what the failed reads leave
    // behind and can name the length at fault.
    const int live = liveObjects;
    // Stops one byte short of the full file: no shorter beginning of a valid file may pass as a
    // valid file itself.
    for (std::size_t length = 0; length < full.size(); ++length) {
        WriteFile("cut", full.substr(0, length));
        EXPECT_NE(ReadError("cut"), "") << length;
        EXPECT_EQ(liveObjects, live) << length;
    }
    EXPECT_EQ(ReadFile("state"), full);
}

TEST_F(PersistenceTest, RandomAndMutatedFilesNeverCrashOrLeak) {
    const auto tree = SampleTree();
    ASSERT_TRUE(Save("state", tree.get()));
    const std::string valid = ReadFile("state");
    const int live = liveObjects;
    // A fixed seed repeats the same files on the next run, so a round that fails can be looked at
    // again.
    std::mt19937 random(20240611);
    int readWithoutError = 0;
    for (int round = 0; round < 4000; ++round) {
        std::string file;
        if (round % 2 == 0) {
            file.resize(std::uniform_int_distribution<std::size_t>(0, 96)(random));
            for (char& c : file) c = static_cast<char>(random());
            // A random first byte is seldom a known tag. Every fourth round therefore starts with
            // tag 1, which takes the reader on to the class name.
            if (!file.empty() && round % 4 == 0) file[0] = 1;
        } else {
            file = valid;
            for (int change = std::uniform_int_distribution<int>(1, 4)(random); change > 0; --change)
                file[random() % file.size()] = static_cast<char>(random());
        }
        WriteFile("fuzz", file);
        try {
            // The returned owner is dropped at once, so a file that reads well has its objects
            // freed before the count is compared.
            Load("fuzz");
            ++readWithoutError;
        } catch (const StateFileError&) {
        }
        ASSERT_EQ(liveObjects, live) << "round " << round;
    }
    // Some changes (inside a text) leave a valid file, whose objects are then freed as well.
    EXPECT_GT(readWithoutError, 0);
    EXPECT_LT(readWithoutError, 4000);
}

// Files whose entries cost a byte or a few each: a pointer container of nulls, one of small
// new objects, a value container of empty elements. The read is refused as soon as it has built
// more than the file may hold, so what the containers were given stays within twice that bound
// (a vector's growth).
struct FloodCase {
    const char* name;
    std::int32_t count;
    // A function pointer, which the lambdas below convert to as they capture nothing. They return
    // a copy of the chain's result, not a reference to the temporary it was built on.
    Bytes (*entry)();
    bool values;
};
void PrintTo(const FloodCase& c, std::ostream* out) { *out << c.name; }

class PersistenceFlood : public PersistenceTest, public ::testing::WithParamInterface<FloodCase> {};

TEST_P(PersistenceFlood, IsRefusedBeforeItBuildsMoreThanTheFileMayHold) {
    const FloodCase& flood = GetParam();
    const std::string entry = flood.entry().data;
    Bytes file = Bytes().Object("PersistSlots", 0);
    // PersistSlots reads nodes before values. A flood of values needs an empty node list ahead of
    // it, and a flood of nodes an empty value list behind it, as added after the loop.
    if (flood.values) file.Int(0);
    file.Int(flood.count);
    for (std::int32_t i = 0; i < flood.count; ++i) file.data += entry;
    if (!flood.values) file.Int(0);
    WriteFile("state", file.data);
    // The counters are static and still hold the peaks of the case before.
    PeakCounting<PersistNode*>::peakElements = 0;
    PeakCounting<PersistValue>::peakElements = 0;
    const std::string subject = ReadError("state");
    EXPECT_NE(subject.find("more than"), std::string::npos) << subject;
    // The smaller of two limits: a fixed number of objects, and one object for every
    // bytesPerObject bytes of file. The check below makes sure that the case goes beyond it, or
    // the refusal would prove nothing.
    const std::size_t bound = std::min(iptstream::maxObjects, file.data.size() / iptstream::bytesPerObject);
    EXPECT_LT(bound, static_cast<std::size_t>(flood.count)) << "the case must exceed the bound";
    EXPECT_LE(PeakCounting<PersistNode*>::peakElements, 2 * bound);
    EXPECT_LE(PeakCounting<PersistValue>::peakElements, 2 * bound);
}

INSTANTIATE_TEST_SUITE_P(
    PersistenceFiles, PersistenceFlood,
    ::testing::Values(FloodCase{"nulls_just_past_the_cap", (64 << 10) + 1, [] { return Bytes().Null(); }, false},
                      FloodCase{"nulls_in_a_large_file", 4 << 20, [] { return Bytes().Null(); }, false},
                      FloodCase{"new_objects", 100000, [] { return Bytes().Leaf(""); }, false},
                      FloodCase{"values_in_place", 200000, [] { return Bytes().Str("").Int(0); }, true}),
    [](const ::testing::TestParamInfo<FloodCase>& info) { return std::string(info.param.name); });

struct MissingFile {
    const char* name;
    // Puts the path into the state under test; for the absent file it does nothing.
    void (*make)(const std::string& path);
    const char* expected;
};
void PrintTo(const MissingFile& c, std::ostream* out) { *out << c.name; }

class PersistenceMissingFile : public PersistenceTest, public ::testing::WithParamInterface<MissingFile> {};

TEST_P(PersistenceMissingFile, GivesAStreamThatIsNotGood) {
    const std::string path = Path("state");
    GetParam().make(path);
    iptstream in(path);
    // Opening does not throw. The stream is merely not good, and the reason comes with the
    // exception of the first read.
    EXPECT_FALSE(in.good());
    Persistent* object = nullptr;
    try {
        in >> object;
        ADD_FAILURE() << "read from " << GetParam().name;
    } catch (const StateFileError& e) {
        EXPECT_NE(e.GetSubject().find(GetParam().expected), std::string::npos) << e.GetSubject();
    }
    EXPECT_EQ(object, nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    PersistenceFiles, PersistenceMissingFile,
    ::testing::Values(MissingFile{"absent", [](const std::string&) {}, "cannot open"},
                      MissingFile{"directory", [](const std::string& path) { std::filesystem::create_directory(path); },
                                  "not a regular file"},
                      MissingFile{"too_large",
                                  [](const std::string& path) {
                                      std::ofstream(path).close();
                                      // One byte past the limit, the smallest size that is
                                      // refused. Resizing avoids having to write that much data.
                                      std::filesystem::resize_file(path, iptstream::maxFileSize + 1);
                                  },
                                  "larger than 256 MiB"},
                      // Beyond what a 32-bit file offset holds: still measured, not unopenable.
                      MissingFile{"beyond_4_gib",
                                  [](const std::string& path) {
                                      std::ofstream(path).close();
                                      // The wide type is needed because 5 << 30 does not fit a
                                      // 32-bit int.
                                      std::filesystem::resize_file(path, std::uintmax_t{5} << 30);
                                  },
                                  "larger than 256 MiB"}),
    [](const ::testing::TestParamInfo<MissingFile>& info) { return std::string(info.param.name); });

TEST_F(PersistenceTest, CommitReplacesTheTargetAndOnlyThen) {
    WriteFile("state", "old");
    optstream out(Path("state"));
    out.WriteString("new");
    EXPECT_EQ(ReadFile("state"), "old");
    EXPECT_EQ(FileNames().size(), 2u) << "the bytes go to a temporary file beside the target";
    EXPECT_TRUE(out.Commit());
    EXPECT_TRUE(out.good());
    EXPECT_EQ(ReadFile("state"), Bytes().Str("new").data);
    EXPECT_EQ(FileNames(), std::vector<std::string>{"state"});
}

TEST_F(PersistenceTest, WithoutCommitTheOldStateSurvives) {
    WriteFile("state", "old");
    {
        // The write itself succeeds here, so the missing Commit is the sole reason for the old
        // state to survive. The block ends the stream's life, after which its temporary file must
        // be gone too.
        const auto tree = SampleTree();
        optstream out(Path("state"));
        out << tree.get();
        EXPECT_TRUE(out.good());
    }
    EXPECT_EQ(ReadFile("state"), "old");
    EXPECT_EQ(FileNames(), std::vector<std::string>{"state"});
}

TEST_F(PersistenceTest, CommitKeepsThePermissionsOfTheFileItReplaces) {
    // A new file belongs to the host alone.
    for (const auto& [existing, expected] : {std::pair{true, 0640}, std::pair{false, 0600}}) {
        // Clears the result of the round before, whose permissions the new file would otherwise
        // take over.
        std::filesystem::remove(Path("state"));
        if (existing) {
            WriteFile("state", "old");
            // Set explicitly, since the mode of a file made by WriteFile depends on the umask of
            // the process.
            ASSERT_EQ(chmod(Path("state").c_str(), 0640), 0);
        }
        optstream out(Path("state"));
        out.WriteBool(true);
        ASSERT_TRUE(out.Commit());
        struct stat status {};
        ASSERT_EQ(stat(Path("state").c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, static_cast<mode_t>(expected)) << existing;
    }
}

TEST_F(PersistenceTest, UnwritableDirectoryFailsWithoutAnException) {
    WriteFile("plain", "old");
    // In the first path the directory does not exist, in the second it is a plain file. Both must
    // show in good() and Commit's result, with the writes in between accepted and dropped without
    // an exception.
    for (const std::string& target : {Path("absent/state"), Path("plain/state")}) {
        optstream out(target);
        EXPECT_FALSE(out.good()) << target;
        out.WriteString("lost");
        out << static_cast<const Persistent*>(nullptr);
        EXPECT_FALSE(out.Commit()) << target;
        EXPECT_FALSE(out.good()) << target;
    }
    EXPECT_EQ(ReadFile("plain"), "old");
    EXPECT_EQ(FileNames(), std::vector<std::string>{"plain"});
}

// A full disk, simulated by a file-size limit in a child process.
// Fields of one to a few bytes fill the write buffer many times over, for a file that is
// replaced (written out as the buffer fills) and for a FIFO (kept whole until Commit); each
// reads back in its order, and nothing is taken after Commit.
TEST_F(PersistenceTest, ManySmallFieldsCrossTheBufferAndReadBackInOrder) {
    constexpr int fields = 60000;
    const auto write = [](optstream& out) {
        // A round takes 9 to 17 bytes, because the text's length runs from 0 to 8, so fields meet
        // the buffer's edges at varying places. The largest number is 59999 * 7919 - 1000000 =
        // 474132081, which fits an int32.
        for (int i = 0; i < fields; ++i) {
            out.WriteBool(i % 3 == 0);
            out.WriteInt32(i * 7919 - 1000000);
            out.WriteString(std::string(static_cast<std::size_t>(i % 9), static_cast<char>('a' + i % 26)));
        }
    };
    const auto expectFields = [&](const std::string& name) {
        iptstream in(Path(name));
        std::string value;
        for (int i = 0; i < fields; ++i) {
            ASSERT_EQ(in.ReadBool(), i % 3 == 0) << i;
            ASSERT_EQ(in.ReadInt32(), i * 7919 - 1000000) << i;
            in.ReadString(value);
            ASSERT_EQ(value, std::string(static_cast<std::size_t>(i % 9), static_cast<char>('a' + i % 26))) << i;
        }
    };
    std::uint64_t expectedSize = 0;
    // One byte for the flag, four for the number, four for the text's length and the text itself,
    // 779991 bytes in all.
    for (int i = 0; i < fields; ++i) expectedSize += 1 + 4 + 4 + static_cast<std::uint64_t>(i % 9);
    {
        optstream out(Path("state"));
        write(out);
        EXPECT_EQ(out.BytesWritten(), expectedSize);
        ASSERT_TRUE(out.Commit());
        // The refused write must not reach the file either, which the size check below confirms.
        out.WriteInt32(1);
        EXPECT_FALSE(out.good()) << "a write after Commit is refused";
    }
    ASSERT_EQ(std::filesystem::file_size(Path("state")), expectedSize);
    expectFields("state");

    // The reader is there before the save, which does not wait for one.
    ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0600), 0);
    // With O_NONBLOCK the open returns at once although no writer is there yet; without it this
    // thread would wait for one for good.
    const int fifo = open(Path("fifo").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(fifo, 0);
    // A FIFO without a writer reads as ended, both before the save and after it. This flag tells
    // the two apart for the reader thread.
    std::atomic<bool> committed{false};
    std::string received;
    std::thread reader([&] {
        char chunk[4096];
        for (;;) {
            const ssize_t got = read(fifo, chunk, sizeof chunk);
            if (got > 0) received.append(chunk, static_cast<std::size_t>(got));
            else if (got == 0 && committed) break;  // the writer has closed and all is read
            else std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    {
        optstream out(Path("fifo"));
        write(out);
        EXPECT_TRUE(out.Commit());
    }
    // Set after the block has destroyed the stream, so the writing end is closed by the time the
    // reader may take an empty read for the end.
    committed = true;
    // The reader thread appends to received until it ends, so the text may be looked at just after
    // the join.
    reader.join();
    close(fifo);
    ASSERT_EQ(received, ReadFile("state")) << "the FIFO got the same bytes";
}

TEST_F(PersistenceTest, FullDiskLeavesTheOldStateAndNoTemporaryFile) {
    // The small text stays in the buffer until Commit, while the large one passes the 1 MiB at
    // which the buffer is written out. The disk may thus fill up at either point.
    for (const std::size_t size : {std::size_t{100}, std::size_t{1} << 20}) {
        WriteFile("state", "old state");
        // The limit applies to the whole process and, being a hard one, could not be raised again
        // by an ordinary user. The child takes it to its end with it.
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // By default the signal ends the process when a file passes the limit. Ignored, the
            // write fails with an error, as on a full disk.
            signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{50, 50};
            setrlimit(RLIMIT_FSIZE, &limit);
            optstream out(Path("state"));
            out.WriteString(std::string(size, 'x'));
            const bool committed = out.Commit();
            // Leaves without running destructors or the parent's copied test machinery. The
            // stream's destructor does not run either, so the temporary file must already be gone
            // when Commit returns, as the parent checks below.
            _exit(!committed && !out.good() ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status)) << size;
        EXPECT_EQ(WEXITSTATUS(status), 0) << "Commit succeeded on a full disk, size " << size;
        EXPECT_EQ(ReadFile("state"), "old state") << size;
        EXPECT_EQ(FileNames(), std::vector<std::string>{"state"}) << size;
    }
}

// A FIFO's reader that goes away in the middle must fail the save, not kill the host with SIGPIPE.
TEST_F(PersistenceTest, AFifoReaderThatGoesAwayFailsTheSaveOnly) {
    ASSERT_EQ(mkfifo(Path("state").c_str(), 0600), 0);
    // A SIGPIPE would end the process, so the save runs in a child and the parent can report the
    // signal as a failure.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const int reader = open(Path("state").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        // Once the FIFO is open, blocking mode is restored, so that a read waits for data while
        // the writer is connected. Exit code 2 tells a failed preparation from a failed save.
        if (reader < 0 || fcntl(reader, F_SETFL, 0) != 0) _exit(2);
        std::thread readOneByte([reader] {
            char byte = 0;
            // Until the writer comes, a FIFO reads as at its end.
            while (read(reader, &byte, 1) == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            // Closes the sole reading end while most of the text is still unsent, so the writer's
            // next write finds no reader.
            close(reader);
        });
        optstream out(Path("state"));
        out.WriteString(std::string(std::size_t{1} << 20, 'x'));  // more than a pipe holds
        const bool committed = out.Commit();
        readOneByte.join();
        _exit(!committed && !out.Problem().empty() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(PersistenceTest, ClassRegistrarRegistersForItsLifetimeOnly) {
    {
        const ClassRegistrar<PersistScratch> registrar;
        const std::unique_ptr<Persistent> created(PersistentClassRegistry::CreateObject("PersistScratch"));
        EXPECT_NE(dynamic_cast<PersistScratch*>(created.get()), nullptr);
        // Hides the fixture's scratch directory inside this block. Save is not affected, as it
        // builds its path from directory.
        PersistScratch scratch;
        scratch.number = 3;
        ASSERT_TRUE(Save("state", &scratch));
        EXPECT_NE(Load("state"), nullptr);
    }
    EXPECT_EQ(PersistentClassRegistry::CreateObject("PersistScratch"), nullptr);
    // The file itself is intact; it cannot be read because its class name no longer leads to a
    // factory.
    EXPECT_NE(ReadError("state").find("unknown class PersistScratch"), std::string::npos);
}

// Two factories of different types, so the test below can tell by the created object which
// registration is in force.
Persistent* MakeValue() { return new PersistValue; }
Persistent* MakeScratch() { return new PersistScratch; }

TEST(PersistentClassRegistry, RegisteringANameAgainReplacesItAndUnregisteringRemovesIt) {
    EXPECT_EQ(PersistentClassRegistry::CreateObject("PersistProbe"), nullptr);
    PersistentClassRegistry::RegisterPersistentClass({"PersistProbe", &MakeValue, 0});
    std::unique_ptr<Persistent> first(PersistentClassRegistry::CreateObject("PersistProbe"));
    EXPECT_NE(dynamic_cast<PersistValue*>(first.get()), nullptr);
    PersistentClassRegistry::RegisterPersistentClass({"PersistProbe", &MakeScratch, 0});
    std::unique_ptr<Persistent> second(PersistentClassRegistry::CreateObject("PersistProbe"));
    EXPECT_NE(dynamic_cast<PersistScratch*>(second.get()), nullptr);
    PersistentClassRegistry::UnregisterPersistentClass("PersistProbe");
    EXPECT_EQ(PersistentClassRegistry::CreateObject("PersistProbe"), nullptr);
    // Removing a name that is no longer registered must do nothing.
    PersistentClassRegistry::UnregisterPersistentClass("PersistProbe");
    EXPECT_EQ(PersistentClassRegistry::CreateObject(""), nullptr);
}

TEST(PersistentClassRegistry, IsSafeToUseFromSeveralThreads) {
    constexpr int threadCount = 4;
    // Each thread counts in its own element, so no lock is needed, and the checks are left to the
    // main thread after the joins.
    std::vector<int> failures(threadCount, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t) {
        threads.emplace_back([t, &failures] {
            const std::string own = "PersistThread" + std::to_string(t);
            for (int round = 0; round < 300; ++round) {
                // A name of its own lets each thread expect its object to be there between
                // registering and unregistering, whatever the others do. PersistNode is looked up
                // by all of them at once and must be found throughout.
                PersistentClassRegistry::RegisterPersistentClass({own, &MakeValue, 0});
                const std::unique_ptr<Persistent> mine(PersistentClassRegistry::CreateObject(own));
                const std::unique_ptr<Persistent> shared(PersistentClassRegistry::CreateObject("PersistNode"));
                PersistentClassRegistry::UnregisterPersistentClass(own);
                if (mine == nullptr || dynamic_cast<PersistNode*>(shared.get()) == nullptr) ++failures[t];
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(failures, std::vector<int>(threadCount, 0));
}

}  // namespace
