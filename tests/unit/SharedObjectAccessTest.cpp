// Who may open the objects the monitor shares, on each Windows it runs on.
#include <gtest/gtest.h>

#include <string>

#include "common/SharedObjectAccess.h"
#include "doubles/CaseName.h"

namespace {

// Compares the whole SDDL text built for one fixed user SID under major versions 5, 6 and 10. The
// access list is the same in each row, and the rows for 6 and 10 expect a mandatory label after
// it.
struct SddlCase {
    const char* Name;
    friend void PrintTo(const SddlCase& row, std::ostream* os) { *os << row.Name; }
    unsigned MajorVersion;
    std::string Sddl;
};

class SharedObjectRights : public ::testing::TestWithParam<SddlCase> {};

TEST_P(SharedObjectRights, GrantTheUserSystemAndAdministratorsAndLabelWhereWindowsHasLabels) {
    EXPECT_EQ(SharedObjectSddl("S-1-5-21-1-2-3-1001", GetParam().MajorVersion), GetParam().Sddl);
}

// P keeps inherited entries out, and each A entry gives GENERIC_ALL to one trustee.
const std::string kGrant = "D:P(A;;GA;;;S-1-5-21-1-2-3-1001)(A;;GA;;;SY)(A;;GA;;;BA)";

INSTANTIATE_TEST_SUITE_P(Windows, SharedObjectRights,
                         ::testing::Values(SddlCase{"WindowsXp", 5, kGrant},
                                           SddlCase{"WindowsVista", 6, kGrant + "S:(ML;;NW;;;ME)"},
                                           SddlCase{"Windows10And11", 10, kGrant + "S:(ML;;NW;;;ME)"}),
                         CaseName{});

}  // namespace
