#include "block_table.h"

#include <array>

namespace vexil::sim {
namespace {

struct Entry {
    std::string_view name;
    ExportInfo info;
};

constexpr ExportInfo kRecord{ExportKind::block, CallingForm::record};
constexpr ExportInfo kArglist{ExportKind::block, CallingForm::arglist};
constexpr ExportInfo kRoutine{ExportKind::routine, CallingForm::record};

constexpr std::array kExports = {
    Entry{"real", kRoutine}, Entry{"imag", kRoutine}, Entry{"cmplx", kRoutine},
    Entry{"add_cmplx", kRoutine}, Entry{"mul_cmplx", kRoutine},
    Entry{"cmplx_tab", kRoutine}, Entry{"complex_test", kRecord},
    Entry{"genint", kRecord}, Entry{"genintv_c", kRoutine},
    Entry{"modpsk", kRecord}, Entry{"modqam", kRecord},
    Entry{"modpskv_c", kRoutine}, Entry{"modqamv_c", kRoutine},
    Entry{"modiq", kArglist}, Entry{"demodiq", kArglist},
    Entry{"demodpsk", kRecord}, Entry{"demodqam", kRecord}, Entry{"comp", kRecord},
    Entry{"demodpskv_c", kRoutine}, Entry{"demodqamv_c", kRoutine},
    Entry{"compv_c", kRoutine},
    Entry{"stockbits", kArglist}, Entry{"stockbit", kArglist},
    Entry{"destockbit", kArglist},
    Entry{"inserzerovec", kRecord}, Entry{"codinservec", kRecord},
    Entry{"decodvec", kRecord},
    Entry{"teb", kArglist}, Entry{"teb2", kRecord},
    Entry{"gensymb", kRecord}, Entry{"mpskrec", kRecord},
    Entry{"noiseblk", kRecord}, Entry{"awgn", kRecord},
    Entry{"noiseblkv_c", kRoutine}, Entry{"ref_noise", kArglist},
    Entry{"genmllsrs", kRecord}, Entry{"gengold", kRecord},
    Entry{"gencw", kRecord}, Entry{"discrgen", kRecord}, Entry{"z_gen", kRecord},
    Entry{"cwr_c", kRoutine}, Entry{"genpulse", kArglist},
    Entry{"logistique", kArglist}, Entry{"chuafonc", kArglist},
    Entry{"int_euler", kArglist}, Entry{"int_trap", kArglist},
    Entry{"nintegr", kArglist}, Entry{"int_symb", kRecord},
    Entry{"systemg", kArglist}, Entry{"systemh", kArglist},
    Entry{"tanhblk", kArglist}, Entry{"intblk", kArglist}, Entry{"time", kRecord},
    Entry{"nfilter", kRecord}, Entry{"nfilter2", kRecord}, Entry{"convol", kRecord},
    Entry{"z_buf", kRecord}, Entry{"z_buft", kRecord}, Entry{"dollar2", kRecord},
    Entry{"gainblk2", kRecord}, Entry{"multport", kRecord},
    Entry{"vectmultcmplx", kRecord},
    Entry{"convsp", kArglist}, Entry{"convps", kArglist}, Entry{"ndelay", kArglist},
    Entry{"bidonb", kArglist},
    Entry{"surecht", kRecord}, Entry{"sousecht", kRecord}, Entry{"overlap", kRecord},
    Entry{"overlaprsr", kRecord}, Entry{"surechfft", kArglist},
    Entry{"fftcmplx", kRecord}, Entry{"d", kRoutine},
    Entry{"vco", kRecord}, Entry{"vcoevt", kRecord},
    Entry{"pfd", kRecord}, Entry{"pfdt", kRecord}, Entry{"cpf", kRecord},
    Entry{"cpft", kRecord}, Entry{"pompecharge", kRecord},
    Entry{"pevtdly", kRecord}, Entry{"divprogr", kArglist}, Entry{"diva", kArglist},
    Entry{"diviseur", kArglist}, Entry{"cclck", kArglist},
    Entry{"mash", kRecord},
    Entry{"fmodulo", kArglist}, Entry{"fmodulob", kArglist},
    Entry{"fmoduloc", kArglist}, Entry{"imodulo", kArglist},
    Entry{"imodulob", kArglist}, Entry{"lcmodulo", kArglist},
    Entry{"memoscope", kArglist}, Entry{"vectomemoscope", kArglist},
    Entry{"scoxyvec", kArglist}, Entry{"scopxyz", kArglist},
    Entry{"vectorscope", kArglist},
};
static_assert(kExports.size() == 97, "the library has 97 exports");

}  // namespace

std::optional<ExportInfo> find_export(std::string_view name) {
    for (const Entry &e : kExports)
        if (e.name == name) return e.info;
    return std::nullopt;
}

const char *form_name(CallingForm form) {
    return form == CallingForm::record ? "record" : "arglist";
}

}  // namespace vexil::sim
