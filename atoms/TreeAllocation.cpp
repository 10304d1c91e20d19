// Every class of the parsed tree makes and deletes its objects through the tree's pool.
#include "atoms/StandardAtoms.h"
#include "atoms/TarnAtoms.h"
#include "base/TreePool.h"

// Only the nothrow form of new is defined, and a class-level operator new hides the global ones,
// so objects are made with new (std::nothrow). As the function is noexcept, a null from
// TreePool::Allocate makes the whole new expression null without running the constructor, and the
// caller has to test for it. The two functions must stay a pair, because memory from Allocate goes
// back through Release and not to the global heap. No array forms are defined.
#define TARN_TREE_ALLOCATED_FROM_THE_POOL(Class)                                  \
    void* Class::operator new(std::size_t size, const std::nothrow_t&) noexcept { \
        return TreePool::Allocate(size);                                          \
    }                                                                             \
    void Class::operator delete(void* object) noexcept { TreePool::Release(object); }

namespace TARN {

// Each line expands to two complete, non-inline member definitions, so it takes no semicolon and a
// class may be listed only once. Nested types need a line of their own, as an enclosing class does
// not pass its operators on to them. KelList is absent: MdstAtom makes its list with
// TreePool::New.
TARN_TREE_ALLOCATED_FROM_THE_POOL(FtypAtom)
TARN_TREE_ALLOCATED_FROM_THE_POOL(MvhdAtom)
TARN_TREE_ALLOCATED_FROM_THE_POOL(MehdAtom)
TARN_TREE_ALLOCATED_FROM_THE_POOL(TrexAtom)
TARN_TREE_ALLOCATED_FROM_THE_POOL(MvexAtom)
TARN_TREE_ALLOCATED_FROM_THE_POOL(MoovAtom)
TARN_TREE_ALLOCATED_FROM_THE_POOL(TkhdAtom)
TARN_TREE_ALLOCATED_FROM_THE_POOL(MdhdAtom)
TARN_TREE_ALLOCATED_FROM_THE_POOL(HdlrAtom)
TARN_TREE_ALLOCATED_FROM_THE_POOL(StsdAtom)
TARN_TREE_ALLOCATED_FROM_THE_POOL(StsdAtom::SampleEntry)
TARN_TREE_ALLOCATED_FROM_THE_POOL(StblAtom)
TARN_TREE_ALLOCATED_FROM_THE_POOL(MinfAtom)
TARN_TREE_ALLOCATED_FROM_THE_POOL(MdiaAtom)
TARN_TREE_ALLOCATED_FROM_THE_POOL(TrakAtom)
TARN_TREE_ALLOCATED_FROM_THE_POOL(TfraAtom)
TARN_TREE_ALLOCATED_FROM_THE_POOL(TfraAtom::Entry)
TARN_TREE_ALLOCATED_FROM_THE_POOL(MfraAtom)

TARN_TREE_ALLOCATED_FROM_THE_POOL(UuidProfFprfAtom)
TARN_TREE_ALLOCATED_FROM_THE_POOL(UuidProfAprfAtom)
TARN_TREE_ALLOCATED_FROM_THE_POOL(UuidProfVprfAtom)
TARN_TREE_ALLOCATED_FROM_THE_POOL(UuidProfAtom)
TARN_TREE_ALLOCATED_FROM_THE_POOL(MtdfAtom)
TARN_TREE_ALLOCATED_FROM_THE_POOL(MtdfAtom::Definition)
TARN_TREE_ALLOCATED_FROM_THE_POOL(MtdtAtom)
TARN_TREE_ALLOCATED_FROM_THE_POOL(MtdtAtom::Metadata)
TARN_TREE_ALLOCATED_FROM_THE_POOL(MtdtAtom::Metadata::TrackProperty)
TARN_TREE_ALLOCATED_FROM_THE_POOL(MtdtAtom::Metadata::ChapterPoint)
TARN_TREE_ALLOCATED_FROM_THE_POOL(MtdtAtom::Metadata::ChapterSet)
TARN_TREE_ALLOCATED_FROM_THE_POOL(MtdtAtom::Metadata::ChapterIndex)
TARN_TREE_ALLOCATED_FROM_THE_POOL(MtdtAtom::Metadata::Artwork)
TARN_TREE_ALLOCATED_FROM_THE_POOL(MtdtAtom::Metadata::MetadataSample)
TARN_TREE_ALLOCATED_FROM_THE_POOL(MthdAtom)
TARN_TREE_ALLOCATED_FROM_THE_POOL(MdstAtom)
TARN_TREE_ALLOCATED_FROM_THE_POOL(MdstAtom::Sample)
TARN_TREE_ALLOCATED_FROM_THE_POOL(MtsmAtom)
TARN_TREE_ALLOCATED_FROM_THE_POOL(UuidUsmtAtom)
TARN_TREE_ALLOCATED_FROM_THE_POOL(UuidMtsdAtom)

}  // namespace TARN
