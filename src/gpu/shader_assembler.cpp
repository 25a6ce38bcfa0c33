/*
 * Translates vs_2_0 and ps_2_0 assembly text into GLSL source and assigns the vertex inputs their
 * locations. AssembleShader runs a new TAssembler for each text: Tokenize splits it into
 * statements, a first pass collects declarations and definitions, and a second appends GLSL
 * statements to body_. Program then wraps the body in its declarations, which can be written only
 * once the registers in use are known. An error at any stage throws with the line number, so no
 * partial program is returned. The fixed vertex program for pre-transformed vertices relies on the
 * same input locations.
 */
#include "gpu/shader_assembler.h"

#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <stdexcept>
#include <vector>

#include "gpu/device.h"

// A uniform array takes one location per element, so the constants fill the locations from
// kConstantsLocation upwards and would collide with a lower viewport uniform.
static_assert(kViewportDependentLocation >= kVertexConstantCount,
              "the viewport's uniform lies after every constant register");

namespace {

// These are exclusive bounds: Parse accepts r0 to r11 and rejects r12.
constexpr int kTempCount = 12;
constexpr int kInputCount = 16;
constexpr int kTexCoordCount = 8;

// Line counts from 1 and includes blank and comment lines. Opcode is in lower case, while the
// operands keep their spelling for error messages and are lowered in Parse.
struct TStatement {
  int Line;
  std::string Opcode;
  std::vector<std::string> Operands;
};

// One operand taken apart. Swizzle serves as the component selection of a source and as the write
// mask of a destination; empty means all four components. Index stays 0 for opos, which has no
// number.
struct TRegister {
  bool Negate = false;
  std::string Kind;  // r c v t s opos ot oc
  int Index = 0;
  std::string Swizzle;  // as written, without the dot
};

std::string Lower(std::string s) {
  // The cast matters because tolower is undefined for negative char values other than EOF.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string Trim(const std::string& s) {
  // Stripping the carriage return lets texts with Windows line ends assemble.
  size_t begin = s.find_first_not_of(" \t\r");
  if (begin == std::string::npos) return "";
  return s.substr(begin, s.find_last_not_of(" \t\r") - begin + 1);
}

// Nine significant digits bring back the same float when read again. The suffix keeps whole
// numbers from becoming integer literals: 2 prints as "2" and becomes "2.0", while 1e-05 already
// has its exponent and stays.
std::string FloatLiteral(float v) {
  char text[32];
  snprintf(text, sizeof text, "%.9g", v);
  std::string s = text;
  if (s.find_first_of(".e") == std::string::npos) s += ".0";
  return s;
}

// Splits the text into statements; comments (// or ;) run to the line end.
std::vector<TStatement> Tokenize(const std::string& text) {
  std::vector<TStatement> statements;
  size_t start = 0;
  // The <= together with start = end + 1 handles a last line without a newline and ends the loop
  // once the text is used up.
  for (int line = 1; start <= text.size(); ++line) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string code = text.substr(start, end - start);
    start = end + 1;
    // find returns npos, the largest size_t, for a missing marker, so min picks the earlier
    // comment start, or the whole line if there is none.
    code = Trim(code.substr(0, std::min(code.find("//"), code.find(';'))));
    if (code.empty()) continue;
    TStatement s{line, {}, {}};
    size_t space = code.find_first_of(" \t");
    s.Opcode = Lower(code.substr(0, space));
    if (space != std::string::npos) {
      std::string rest = code.substr(space);
      size_t from = 0;
      // An empty piece between or after commas is kept as an empty operand, so a stray comma leads
      // to an error instead of being skipped.
      while (from <= rest.size()) {
        size_t comma = rest.find(',', from);
        if (comma == std::string::npos) comma = rest.size();
        s.Operands.push_back(Trim(rest.substr(from, comma - from)));
        from = comma + 1;
      }
    }
    statements.push_back(s);
  }
  return statements;
}

// Holds the state of one translation. The register sets, maxima and body only grow and are not
// reset, so an instance serves a single Run.
class TAssembler {
 public:
  TAssembler(const std::string& name) : name_(name) {}

  TShaderCode Run(const std::string& text) {
    std::vector<TStatement> statements = Tokenize(text);
    if (statements.empty()) Fail(1, "no version line");
    const TStatement& version = statements[0];
    line_ = version.Line;
    if (version.Opcode == "vs_2_0")
      vertex_ = true;
    else if (version.Opcode != "ps_2_0")
      Fail("expected vs_2_0 or ps_2_0, found '" + version.Opcode + "'");
    if (!version.Operands.empty()) Fail("the version line takes no operands");
    // Declarations and definitions hold for the whole text, wherever they stand.
    for (size_t i = 1; i < statements.size(); ++i) {
      line_ = statements[i].Line;
      if (statements[i].Opcode.rfind("dcl", 0) == 0)
        Declare(statements[i]);
      else if (statements[i].Opcode == "def")
        Define(statements[i]);
    }
    // The second pass needs the complete tables of the first: Constant chooses between a
    // definition and the uniform array, and texld between 2D and cube coordinates.
    for (size_t i = 1; i < statements.size(); ++i) {
      line_ = statements[i].Line;
      const std::string& op = statements[i].Opcode;
      if (op.rfind("dcl", 0) != 0 && op != "def") Instruction(statements[i]);
    }
    line_ = statements.back().Line;
    if (vertex_ && !wrotePosition_) Fail("oPos is never written");
    if (!vertex_ && !colorOutputs_.count(0)) Fail("oC0 is never written");
    // maxConstant_ starts at -1, so a text that reads no uniform constants reports 0. Reading c0
    // and c5 reports 6, gaps included.
    return {vertex_, Program(), maxConstant_ + 1};
  }

 private:
  // Run passes the line itself for an empty text, when there is no statement to point at; the
  // other errors use line_ through the overload below.
  [[noreturn]] void Fail(int line, const std::string& what) const {
    throw std::runtime_error("Shader " + name_ + ", line " + std::to_string(line) + ": " + what);
  }
  [[noreturn]] void Fail(const std::string& what) const { Fail(line_, what); }

  // Has to come before operands are indexed, since the count depends on the text.
  void ExpectOperands(const TStatement& s, size_t count) const {
    if (s.Operands.size() != count)
      Fail("'" + s.Opcode + "' takes " + std::to_string(count) + " operand" +
           (count == 1 ? "" : "s") + ", found " + std::to_string(s.Operands.size()));
  }

  // Splits an operand into sign, kind, number and swizzle: "-c12.xyz" gives Negate, "c", 12 and
  // "xyz". Only form and range are checked here; whether the register may be read or written is
  // decided in SourceBase and Assign.
  TRegister Parse(const std::string& operand) const {
    TRegister reg;
    std::string text = Lower(operand);
    size_t pos = 0;
    if (!text.empty() && text[0] == '-') {
      reg.Negate = true;
      pos = 1;
    }
    size_t dot = text.find('.', pos);
    std::string base = text.substr(pos, dot == std::string::npos ? std::string::npos : dot - pos);
    if (dot != std::string::npos) reg.Swizzle = text.substr(dot + 1);
    size_t digits = base.find_first_of("0123456789");
    reg.Kind = base.substr(0, digits);
    static const std::map<std::string, int> kLimits = {{"r", kTempCount},
                                                       {"c", kVertexConstantCount},
                                                       {"v", kInputCount},
                                                       {"t", kTexCoordCount},
                                                       {"s", kSamplerCount},
                                                       {"ot", kTexCoordCount},
                                                       {"oc", 2},
                                                       {"opos", 1}};
    auto limit = kLimits.find(reg.Kind);
    if (limit == kLimits.end() || base.empty()) Fail("unknown register '" + operand + "'");
    if (reg.Kind == "opos") {
      if (digits != std::string::npos) Fail("unknown register '" + operand + "'");
    } else {
      std::string number = digits == std::string::npos ? "" : base.substr(digits);
      auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), reg.Index);
      // The whole rest must be digits, so "r1x" is rejected as well as a bare "r".
      if (number.empty() || error != std::errc() || end != number.data() + number.size())
        Fail("unknown register '" + operand + "'");
      // The table holds the vertex limit for c; pixel shaders have their own.
      int count = reg.Kind == "c" && !vertex_ ? kPixelConstantCount : limit->second;
      if (reg.Index >= count) Fail("register '" + operand + "' is out of range");
    }
    return reg;
  }

  // Four components of a swizzle; a short one repeats its last component.
  std::string Swizzle(const TRegister& reg) const {
    if (reg.Swizzle.empty()) return "xyzw";
    if (reg.Swizzle.size() > 4) Fail("bad swizzle '." + reg.Swizzle + "'");
    std::string result;
    for (char c : reg.Swizzle) {
      // Colour letters are turned into their xyzw counterparts, so .rgba comes out as "xyzw" and
      // Source can drop it as an identity.
      static const std::string kXyzw = "xyzw", kRgba = "rgba";
      size_t at = kXyzw.find(c);
      if (at == std::string::npos) at = kRgba.find(c);
      if (at == std::string::npos) Fail("bad swizzle '." + reg.Swizzle + "'");
      result += kXyzw[at];
    }
    // "x" becomes "xxxx" and "xy" becomes "xyyy". An empty swizzle returned earlier, so back() has
    // a character to read.
    return result + std::string(4 - result.size(), result.back());
  }

  // A def'd register becomes the program constant d# and does not raise maxConstant_, so it
  // neither lengthens the uniform array nor takes a value from the caller.
  std::string Constant(int index) {
    if (defined_.count(index)) return "d" + std::to_string(index);
    maxConstant_ = std::max(maxConstant_, index);
    return "c[" + std::to_string(index) + "]";
  }

  // Notes the highest temporary for Program to declare. Inputs must have been declared, because
  // their GLSL variables come from those tables; outputs and samplers fall through to the error.
  std::string SourceBase(const TRegister& reg) {
    if (reg.Kind == "r") {
      maxTemp_ = std::max(maxTemp_, reg.Index);
      return "r" + std::to_string(reg.Index);
    }
    if (reg.Kind == "c") return Constant(reg.Index);
    if (vertex_ && reg.Kind == "v") {
      if (!inputs_.count(reg.Index))
        Fail("input v" + std::to_string(reg.Index) + " is not declared");
      return "v" + std::to_string(reg.Index);
    }
    if (!vertex_ && reg.Kind == "t") {
      if (!texCoords_.count(reg.Index))
        Fail("input t" + std::to_string(reg.Index) + " is not declared");
      return "t" + std::to_string(reg.Index);
    }
    Fail("register '" + reg.Kind + std::to_string(reg.Index) + "' cannot be read here");
  }

  // The sign applies after the swizzle, and the parentheses let the result stand inside any
  // expression: "-c3.x" becomes "(-c[3].xxxx)" if c3 is not def'd.
  std::string Source(const std::string& operand) {
    TRegister reg = Parse(operand);
    std::string swizzle = Swizzle(reg);
    std::string text = SourceBase(reg) + (swizzle == "xyzw" ? "" : "." + swizzle);
    return reg.Negate ? "(-" + text + ")" : text;
  }

  // A source that must name one component (.x, .r, .wwww, ...).
  std::string Scalar(const std::string& operand) {
    TRegister reg = Parse(operand);
    std::string swizzle = Swizzle(reg);
    // A bare register is refused because it names no component; ".x" and ".wwww" pass, ".xy" does
    // not. The text returned has one letter and is a GLSL float.
    if (reg.Swizzle.empty() || swizzle != std::string(4, swizzle[0]))
      Fail("'" + operand + "' needs a one-component swizzle");
    std::string text = SourceBase(reg) + "." + swizzle[0];
    return reg.Negate ? "(-" + text + ")" : text;
  }

  // The value must be a vec4 expression, because the mask is applied to both sides: "mul r0.xy,
  // r1, c2" gives "r0.xy = ((r1 * c[2])).xy;". Components outside the mask keep their values. GLSL
  // evaluates the right side first, so a register can be source and destination at once.
  void Assign(const std::string& operand, const std::string& value, bool saturate) {
    TRegister reg = Parse(operand);
    if (reg.Negate) Fail("a destination cannot be negated");
    std::string target;
    if (reg.Kind == "r") {
      maxTemp_ = std::max(maxTemp_, reg.Index);
      target = "r" + std::to_string(reg.Index);
    } else if (vertex_ && reg.Kind == "opos") {
      wrotePosition_ = true;
      target = "oPos";
    } else if (vertex_ && reg.Kind == "ot") {
      texOutputs_.insert(reg.Index);
      target = "oT" + std::to_string(reg.Index);
    } else if (!vertex_ && reg.Kind == "oc") {
      colorOutputs_.insert(reg.Index);
      target = "oC" + std::to_string(reg.Index);
    } else {
      Fail("'" + operand + "' cannot be written");
    }
    std::string mask;
    static const std::string kXyzw = "xyzw", kRgba = "rgba";
    size_t last = 0;
    for (char c : reg.Swizzle) {
      size_t at = kXyzw.find(c);
      if (at == std::string::npos) at = kRgba.find(c);
      // Mask letters must rise in the order x, y, z, w without repeats. Since last starts at 0,
      // the position of x, the test for an empty mask is what lets a leading x through.
      if (at == std::string::npos || (!mask.empty() && at <= last))
        Fail("bad write mask '." + reg.Swizzle + "'");
      mask += kXyzw[at];
      last = at;
    }
    std::string v = saturate ? "clamp(" + value + ", 0.0, 1.0)" : value;
    if (mask.empty() || mask == "xyzw")
      body_ += "  " + target + " = " + v + ";\n";
    else
      body_ += "  " + target + "." + mask + " = (" + v + ")." + mask + ";\n";
  }

  void Declare(const TStatement& s) {
    ExpectOperands(s, 1);
    TRegister reg = Parse(s.Operands[0]);
    // What follows "dcl" is the usage: "dcl_texcoord1" leaves "_texcoord1", a plain "dcl" leaves
    // nothing.
    std::string usage = s.Opcode.size() > 3 ? s.Opcode.substr(3) : "";
    if (vertex_) {
      if (reg.Kind != "v") Fail("only inputs v# are declared in a vertex shader");
      size_t digits = usage.find_first_of("0123456789");
      std::string kind = usage.substr(0, digits);
      // A usage without a number means index 0. The location follows from the usage and not from
      // the register, so "dcl_texcoord1 v5" puts v5 at location 3.
      int index = digits == std::string::npos ? 0 : std::atoi(usage.c_str() + digits);
      static const std::map<std::string, uint8_t> kUsages = {
          {"_position", usagePosition}, {"_normal", usageNormal}, {"_texcoord", usageTexCoord}};
      auto found = kUsages.find(kind);
      // The bound of 255 is tested first because InputLocation takes a uint8_t, in which 256 would
      // wrap to 0 and pass as valid.
      int location =
          found == kUsages.end() || index > 255 ? -1 : InputLocation(found->second, index);
      if (location < 0) Fail("unsupported declaration '" + s.Opcode + "'");
      inputs_[reg.Index] = location;
    } else if (reg.Kind == "t" && usage.empty()) {
      texCoords_.insert(reg.Index);
    } else if (reg.Kind == "s" && (usage == "_2d" || usage == "_cube")) {
      samplers_[reg.Index] = usage == "_cube";
    } else {
      Fail("unsupported declaration '" + s.Opcode + " " + s.Operands[0] + "'");
    }
  }

  void Define(const TStatement& s) {
    ExpectOperands(s, 5);
    TRegister reg = Parse(s.Operands[0]);
    if (reg.Kind != "c" || !reg.Swizzle.empty() || reg.Negate)
      Fail("def needs a constant register");
    std::array<float, 4> value;
    for (int i = 0; i < 4; ++i) {
      std::string number = s.Operands[i + 1];
      // from_chars does not accept a leading plus sign.
      if (!number.empty() && number[0] == '+') number.erase(0, 1);
      auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value[i]);
      // from_chars also reads "inf" and "nan", which FloatLiteral could not write as GLSL, hence
      // the test for finite values.
      if (number.empty() || error != std::errc() || end != number.data() + number.size() ||
          !std::isfinite(value[i]))
        Fail("'" + s.Operands[i + 1] + "' is not a number");
    }
    // A later def of the same register replaces the earlier one, for the whole text.
    defined_[reg.Index] = value;
  }

  void Instruction(const TStatement& s) {
    std::string op = s.Opcode;
    // The suffix is cut off before the opcode is looked up, so each instruction that writes
    // through Assign can saturate: "mul_sat" is handled as "mul" with a clamp to 0..1.
    bool saturate = op.size() > 4 && op.compare(op.size() - 4, 4, "_sat") == 0;
    if (saturate) op.resize(op.size() - 4);
    const auto& o = s.Operands;
    static const std::map<std::string, std::string> kBinary = {
        {"add", "+"}, {"sub", "-"}, {"mul", "*"}};
    if (op == "mov") {
      ExpectOperands(s, 2);
      Assign(o[0], Source(o[1]), saturate);
    } else if (kBinary.count(op)) {
      ExpectOperands(s, 3);
      Assign(o[0], "(" + Source(o[1]) + " " + kBinary.at(op) + " " + Source(o[2]) + ")", saturate);
    } else if (op == "min") {
      ExpectOperands(s, 3);
      Assign(o[0], "min(" + Source(o[1]) + ", " + Source(o[2]) + ")", saturate);
    } else if (op == "dp3") {
      ExpectOperands(s, 3);
      // The scalar is spread over a vec4 so that Assign can apply any write mask to it.
      Assign(o[0], "vec4(dot((" + Source(o[1]) + ").xyz, (" + Source(o[2]) + ").xyz))", saturate);
    } else if (op == "rsq") {
      ExpectOperands(s, 2);
      Assign(o[0], "vec4(inversesqrt(abs(" + Scalar(o[1]) + ")))", saturate);
    } else if (op == "nrm") {
      ExpectOperands(s, 2);
      // The factor comes from the length of xyz, but w is scaled by it too.
      Assign(o[0], "lv_nrm(" + Source(o[1]) + ")", saturate);
    } else if (op == "pow") {
      ExpectOperands(s, 3);
      Assign(o[0], "vec4(lv_pow(" + Scalar(o[1]) + ", " + Scalar(o[2]) + "))", saturate);
    } else if (op == "cmp") {
      ExpectOperands(s, 4);
      // mix with a boolean vector takes its second argument where the test holds, hence the
      // swapped order. A first source of (1, 0, -1, 2) picks the second source in x, y and w and
      // the third in z.
      Assign(o[0],
             "mix(" + Source(o[3]) + ", " + Source(o[2]) + ", greaterThanEqual(" + Source(o[1]) +
                 ", vec4(0.0)))",
             saturate);
    } else if (op == "m4x4") {
      ExpectOperands(s, 3);
      TRegister matrix = Parse(o[2]);
      if (matrix.Kind != "c" || matrix.Negate || !matrix.Swizzle.empty())
        Fail("m4x4 needs a constant register as its matrix");
      int limit = vertex_ ? kVertexConstantCount : kPixelConstantCount;
      // Parse has checked only the first of the four registers.
      if (matrix.Index + 4 > limit) Fail("the matrix '" + o[2] + "' runs out of range");
      std::string v = Source(o[1]), rows;
      // Component i is the dot product with register Index + i. Going through Constant for each
      // row counts all four: with no def among them, "m4x4 oPos, v0, c4" reads c[4] to c[7] and
      // makes ConstantCount at least 8.
      for (int i = 0; i < 4; ++i)
        rows += std::string(i ? ", " : "") + "dot(" + v + ", " + Constant(matrix.Index + i) + ")";
      Assign(o[0], "vec4(" + rows + ")", saturate);
    } else if (op == "texld" && !vertex_) {
      ExpectOperands(s, 3);
      // The sampler is parsed directly, since Source would refuse it as unreadable.
      TRegister sampler = Parse(o[2]);
      if (sampler.Kind != "s" || sampler.Negate || !sampler.Swizzle.empty())
        Fail("texld needs a sampler as its third operand");
      auto declared = samplers_.find(sampler.Index);
      if (declared == samplers_.end()) Fail("sampler '" + o[2] + "' is not declared");
      std::string name = "s" + std::to_string(sampler.Index);
      std::string coordinate = "(" + Source(o[1]) + ")";
      Assign(o[0],
             declared->second ? "texture(" + name + ", " + coordinate + ".xyz)"
                              : "texture(" + name + ", " + coordinate + ".xy)",
             saturate);
    } else if (op == "texkill" && !vertex_) {
      ExpectOperands(s, 1);
      // There is no destination, so this bypasses Assign. The swizzle limits the test: "t0.x"
      // repeats x and tests that component alone.
      body_ += "  if (any(lessThan(" + Source(o[0]) + ", vec4(0.0)))) discard;\n";
    } else {
      Fail("unknown instruction '" + s.Opcode + "'");
    }
  }

  // Expects that all instructions have been translated. Constants and helpers are written before
  // main because GLSL requires declaration before use.
  std::string Program() const {
    std::string glsl = "#version 450\n";
    if (vertex_) {
      // GLSL asks for this redeclaration in vertex shaders that go into separable program objects.
      glsl += "out gl_PerVertex { vec4 gl_Position; };\n";
      for (auto [index, location] : inputs_)
        glsl += "layout(location = " + std::to_string(location) + ") in vec4 v" +
                std::to_string(index) + ";\n";
      for (int t : texOutputs_)
        glsl +=
            "layout(location = " + std::to_string(t) + ") out vec4 oT" + std::to_string(t) + ";\n";
      glsl += "layout(location = " + std::to_string(kViewportDependentLocation) +
              ") uniform vec2 " + kPixelFixUniform + ";\n";
    } else {
      for (int t : texCoords_)
        glsl +=
            "layout(location = " + std::to_string(t) + ") in vec4 t" + std::to_string(t) + ";\n";
      for (auto [index, cube] : samplers_)
        glsl += "layout(binding = " + std::to_string(index) + ") uniform " +
                (cube ? "samplerCube" : "sampler2D") + " s" + std::to_string(index) + ";\n";
      for (int c : colorOutputs_)
        glsl +=
            "layout(location = " + std::to_string(c) + ") out vec4 oC" + std::to_string(c) + ";\n";
    }
    // The array is left out when no uniform constant is read, since GLSL has no arrays of length
    // 0.
    if (maxConstant_ >= 0)
      glsl += "layout(location = " + std::to_string(kConstantsLocation) + ") uniform vec4 " +
              kConstantsUniform + "[" + std::to_string(maxConstant_ + 1) + "];\n";
    for (const auto& [index, v] : defined_)
      glsl += "const vec4 d" + std::to_string(index) + " = vec4(" + FloatLiteral(v[0]) + ", " +
              FloatLiteral(v[1]) + ", " + FloatLiteral(v[2]) + ", " + FloatLiteral(v[3]) + ");\n";
    // nrm of the zero vector gives zero rather than NaN, and pow(0, 0) gives
    // 1, so that a pixel without a surface (zero axis and exponent) adds
    // nothing instead of poisoning a sum.
    glsl +=
        "vec4 lv_nrm(vec4 v) {\n"
        "  float s = dot(v.xyz, v.xyz);\n"
        "  return s > 0.0 ? v * inversesqrt(s) : vec4(0.0);\n"
        "}\n"
        "float lv_pow(float x, float y) {\n"
        "  x = abs(x);\n"
        "  return x == 0.0 && y == 0.0 ? 1.0 : pow(x, y);\n"
        "}\n";
    glsl += "void main() {\n";
    // Declares every temporary up to the highest used, gaps included. The zeros matter where a
    // text writes only some components and reads the others.
    for (int r = 0; r <= maxTemp_; ++r) glsl += "  vec4 r" + std::to_string(r) + " = vec4(0.0);\n";
    if (vertex_) {
      glsl += "  vec4 oPos = vec4(0.0);\n";
      for (int t : texOutputs_) glsl += "  oT" + std::to_string(t) + " = vec4(0.0);\n";
    } else {
      for (int c : colorOutputs_) glsl += "  oC" + std::to_string(c) + " = vec4(0.0);\n";
    }
    glsl += body_;
    // Multiplying by w cancels the later perspective division, so the shift is the same at every
    // depth. In a viewport 800 wide, 1/800 of clip space is half a pixel, as a pixel spans 2/800.
    if (vertex_)
      glsl += std::string("  gl_Position = oPos;\n  gl_Position.xy += ") + kPixelFixUniform +
              " * oPos.w;\n";
    return glsl + "}\n";
  }

  std::string name_;
  // The line of the statement being translated, kept up to date by Run for error messages.
  int line_ = 1;
  bool vertex_ = false;
  bool wrotePosition_ = false;
  // Highest register numbers seen, -1 while there is none.
  int maxTemp_ = -1, maxConstant_ = -1;
  std::map<int, int> inputs_;  // v# -> location
  std::set<int> texCoords_, texOutputs_, colorOutputs_;
  std::map<int, bool> samplers_;  // s# -> cube
  std::map<int, std::array<float, 4>> defined_;
  // The translated instructions in text order, without the enclosing main.
  std::string body_;
};

}  // namespace

TShaderCode AssembleShader(const std::string& name, const std::string& text) {
  return TAssembler(name).Run(text);
}

// Position takes 0, normal 1, texture coordinates 2 to 9 and colours 10 and 11, so no two usages
// share a location. PreTransformedVertexProgram has 0, 2, 3 and 10 written into its text and must
// change together with this.
int InputLocation(uint8_t usage, uint8_t index) {
  if (usage == usagePosition && index == 0) return 0;
  if (usage == usageNormal && index == 0) return 1;
  if (usage == usageTexCoord && index < 8) return 2 + index;
  if (usage == usageColor && index < 2) return 10 + index;
  return -1;
}

// Subtracting the viewport's corner makes the pixel relative to it before scaling to -1..1. At x =
// 0 in an 800 wide viewport starting at 0, pixel is 0.4921875 and ndc.x about -0.99877. Dividing
// the whole vector by rhw leaves that point unchanged after the perspective division but gives the
// interpolation its w. Outputs 0 and 1 meet t0 and t1 of a pixel shader; the colour's 8 lies
// beyond t7.
std::string PreTransformedVertexProgram() {
  // Pixel x of the target is the window coordinate x + 0.5 of OpenGL, whose
  // pixel centres lie half-way; rows count down from the top. 1 / rhw is w.
  // The edges of screen quads lie exactly on pixel centres, where OpenGL's
  // rasteriser, seeing its y axis upside down, would take the bottom row and
  // drop the top one; a shift of 1/128 pixel up and left (kept by the
  // rasterisers' 1/256 sub-pixel grid) decides those ties as Direct3D's
  // top-left rule does, and keeps quad texture coordinates off texel corners.
  return std::string(
             "#version 450\n"
             "out gl_PerVertex { vec4 gl_Position; };\n"
             "layout(location = 0) in vec4 lv_position;\n"
             "layout(location = 10) in vec4 lv_diffuse;\n"
             "layout(location = 2) in vec4 lv_tex0;\n"
             "layout(location = 3) in vec4 lv_tex1;\n"
             "layout(location = 0) out vec4 oT0;\n"
             "layout(location = 1) out vec4 oT1;\n"
             "layout(location = 8) out vec4 oD0;\n"
             "layout(location = ") +
         std::to_string(kViewportDependentLocation) + ") uniform vec4 " + kViewportUniform +
         ";\n"
         "void main() {\n"
         "  vec2 pixel = lv_position.xy + (0.5 - 1.0 / 128.0) - lv_viewport.xy;\n"
         "  vec2 ndc = pixel * 2.0 / lv_viewport.zw - 1.0;\n"
         "  gl_Position = vec4(ndc.x, -ndc.y, lv_position.z, 1.0) / lv_position.w;\n"
         "  oT0 = lv_tex0;\n"
         "  oT1 = lv_tex1;\n"
         "  oD0 = lv_diffuse;\n"
         "}\n";
}
