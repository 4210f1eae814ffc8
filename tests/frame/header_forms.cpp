// Every block vexil.h declares has the type of its calling form (a
// translation unit of its own: with the `time` block declared it must not
// see <time.h>).
#define VEXIL_DECLARE_TIME_BLOCK
#include "vexil.h"

namespace {

template <class A, class B>
constexpr bool same_type = false;
template <class A>
constexpr bool same_type<A, A> = true;

#define VEXIL_CHECK_FORM(name, form) \
    static_assert(same_type<decltype(&name), scicos_##form##_fn>, #name " is not declared in its calling form");
VEXIL_FOR_EACH_BLOCK(VEXIL_CHECK_FORM)
#undef VEXIL_CHECK_FORM

}  // namespace
