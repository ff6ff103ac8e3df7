// Datatypes.
#include <hdf5.h>

#include "hdf5/bindings/checked.h"
#include "hdf5/bindings/hdf5_bindings.h"
#include "hdf5/hdf5_errors.h"
#include "hdf5/text_conversions.h"

namespace sondrix::hdf5 {

using namespace detail;

void H5TBindings::close(hid id)
{
    if (H5Tclose(id) < 0) {
        fail(QStringLiteral("Failed to close datatype"));
    }
}

H5T_class_t H5TBindings::getClass(hid id)
{
    const ::H5T_class_t cls = H5Tget_class(id);
    if (cls < 0) {
        fail(QStringLiteral("Failed to get datatype class"));
    }
    return IndexEnum<H5T_class_t>::fromIdx(cls);
}

hid H5TBindings::getSuper(hid id)
{
    // The result is a new id for the type this one is built on, such as an enum's integer type;
    // the caller closes it.
    const hid result = H5Tget_super(id);
    if (result < 0) {
        fail(QStringLiteral("Failed to get super datatype"));
    }
    return result;
}

long long H5TBindings::getSize(hid id)
{
    // The library answers 0 on failure; no datatype has a size of 0, and every buffer is sized from this.
    const auto size = static_cast<long long>(H5Tget_size(id));
    if (size <= 0) {
        fail(QStringLiteral("Failed to get datatype size"));
    }
    return size;
}

bool H5TBindings::isUnsigned(hid id)
{
    const H5T_sign_t sign = H5Tget_sign(id);
    if (sign < 0) {
        fail(QStringLiteral("Failed to get sign of integer datatype"));
    }
    return sign == H5T_SGN_NONE;
}

int H5TBindings::isVariableStr(hid id)
{
    const htri_t result = H5Tis_variable_str(id);
    if (result < 0) {
        fail(QStringLiteral("Failed to check if datatype is variable-length string"));
    }
    return result;
}

H5T_cset_t H5TBindings::getCSet(hid id)
{
    const ::H5T_cset_t cset = H5Tget_cset(id);
    if (cset < 0) {
        fail(QStringLiteral("Failed to get character set"));
    }
    return IndexEnum<H5T_cset_t>::fromIdx(cset);
}

hid H5TBindings::getNativeType(hid id)
{
    // The library looks for a matching type of this machine's memory, smallest first, and returns
    // a new id that the caller closes.
    const hid result = H5Tget_native_type(id, H5T_DIR_DEFAULT);
    if (result < 0) {
        fail(QStringLiteral("Failed to get native datatype"));
    }
    return result;
}

bool H5TBindings::equalType(hid a, hid b)
{
    const htri_t result = H5Tequal(a, b);
    if (result < 0) {
        fail(QStringLiteral("Failed to check if datatypes are equal"));
    }
    return result == 1;
}

int H5TBindings::getNMembers(hid id)
{
    // Enum types have members too, so this count serves them as well as compounds.
    const int n = H5Tget_nmembers(id);
    if (n < 0) {
        fail(QStringLiteral("Failed to get number of members in compound datatype"));
    }
    return n;
}

QString H5TBindings::getMemberName(hid id, int index)
{
    char* name = H5Tget_member_name(id, static_cast<unsigned>(index));
    if (name == nullptr) {
        fail(QStringLiteral("Failed to get member name"));
    }
    // The library allocated the name, so H5free_memory must release it. The destructor runs after
    // the QString is built, and also if building it throws.
    struct Release {
        char* p;
        ~Release() { H5free_memory(p); }
    } release{name};
    return nameToString(name);
}

hid H5TBindings::getMemberType(hid id, int index)
{
    const hid result = H5Tget_member_type(id, static_cast<unsigned>(index));
    if (result < 0) {
        fail(QStringLiteral("Failed to get member datatype"));
    }
    return result;
}

long long H5TBindings::getMemberOffset(hid id, int index)
{
    // An offset of 0 is valid, so a failure only shows as an index outside the members.
    const int n = H5Tget_nmembers(id);
    // If the count fails, n is negative, and any index then fails one of these two tests.
    if (index < 0 || index >= n) {
        fail(QStringLiteral("Failed to get member offset"));
    }
    return static_cast<long long>(H5Tget_member_offset(id, static_cast<unsigned>(index)));
}

void H5TBindings::getMemberValue(hid id, int index, void* buffer)
{
    // The value is written in the enum's own type, so buffer needs room for getSize(id) bytes.
    if (H5Tget_member_value(id, static_cast<unsigned>(index), buffer) < 0) {
        fail(QStringLiteral("Failed to get member value"));
    }
}

bool H5TBindings::mayHoldVariableLength(hid id)
{
    // The library counts a variable-length string as a string here, not as a sequence.
    const htri_t sequence = H5Tdetect_class(id, H5T_VLEN);
    // A sequence found already settles the answer, so the string search is skipped and text is 0.
    const htri_t text = sequence > 0 ? 0 : H5Tdetect_class(id, H5T_STRING);
    if (sequence < 0 || text < 0) {
        fail(QStringLiteral("Failed to detect datatype class"));
    }
    return sequence > 0 || text > 0;
}

void H5TBindings::reclaim(hid typeId, hid spaceId, void* buffer)
{
    // 1.10 declares H5Treclaim without exporting it; this is its 1.10 form.
    if (H5Dvlen_reclaim(typeId, spaceId, H5P_DEFAULT, buffer) < 0) {
        fail(QStringLiteral("Failed to reclaim datatype"));
    }
}

BaseType H5TBindings::getBaseTypeFromNativeType(hid nativeTypeId, long long size)
{
    // The ids compared against are filled in by readNativeIds, so the binding must be built first.
    // this-> is needed because the parameter nativeTypeId hides the method of that name.
    const auto is = [&](NativeType t) { return equalType(nativeTypeId, this->nativeTypeId(t)); };
    // The one-byte character types come first: a signed one-byte integer equals SCHAR and is
    // reported as Char, without looking at size.
    if (is(NativeType::SCHAR)) {
        return BaseType::Char;
    }
    if (is(NativeType::UCHAR)) {
        return BaseType::UChar;
    }
    // Several C types can share a width, as long and long long do on 64-bit Linux, so the size,
    // not the matched name, picks the result: 8 gives Int64.
    if (is(NativeType::INT) || is(NativeType::SHORT) || is(NativeType::LONG) || is(NativeType::LLONG)) {
        switch (size) {
            case 1:
                return BaseType::Int8;
            case 2:
                return BaseType::Int16;
            case 4:
                return BaseType::Int32;
            case 8:
                return BaseType::Int64;
            default:
                throw Hdf5Exception(QStringLiteral("Unknown size for integer type"));
        }
    }
    if (is(NativeType::UINT) || is(NativeType::USHORT) || is(NativeType::ULONG) || is(NativeType::ULLONG)) {
        switch (size) {
            case 1:
                return BaseType::Uint8;
            case 2:
                return BaseType::Uint16;
            case 4:
                return BaseType::Uint32;
            case 8:
                return BaseType::Uint64;
            default:
                throw Hdf5Exception(QStringLiteral("Unknown size for unsigned integer type"));
        }
    }
    if (is(NativeType::DOUBLE) || is(NativeType::LDOUBLE)) {
        return BaseType::Float64;
    }
    if (is(NativeType::FLOAT)) {
        // The size is passed separately and may differ from the native type's: a native float with
        // size 2 gives Float16, with 4 Float32.
        switch (size) {
            case 2:
                return BaseType::Float16;
            case 4:
                return BaseType::Float32;
            default:
                throw Hdf5Exception(QStringLiteral("Unknown size for float type"));
        }
    }
    // Bitfields are a class of their own in the library, so an integer of the same width does not
    // match here.
    if (is(NativeType::B8)) {
        return BaseType::Binary8;
    }
    if (is(NativeType::B16)) {
        return BaseType::Binary16;
    }
    if (is(NativeType::B32)) {
        return BaseType::Binary32;
    }
    if (is(NativeType::B64)) {
        return BaseType::Binary64;
    }
    // Strings, compounds and other types outside the list end here, so callers have to sort those
    // out first. The throw goes past fail, so no severe record is written.
    throw Hdf5Exception(QStringLiteral("Unknown native type"));
}

}  // namespace sondrix::hdf5
