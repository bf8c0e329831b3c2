// Anchor so the test-support library always has one object file.
namespace rd::test {
int test_support_anchor = 0;
}
