// The lookup of the service's entry points (which library, which failure
// text) and the connection-state texts of the three languages.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "dialup/ras_functions.h"
#include "platform/exception.h"
#include "tests/dialup/fake_ras_fixture.h"

namespace {

std::string RaisedBy(const char* function) {
  try {
    RasFunction(function);
  } catch (const plat::Exception& e) {
    return e.what();
  }
  return "";
}

struct ChoiceCase {
  const char* shape;
  const char* function;
  const char* raised;  // "" when the lookup works
  bool chosen;
  bool second;
};

void PrintTo(const ChoiceCase& c, std::ostream* os) { *os << c.shape << " " << c.function; }

class LibraryChoice : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(LibraryChoice, FirstLookupChoosesOrRaises) {
  const ChoiceCase& c = GetParam();
  FakeRas ras(c.shape, c.second ? RasSecondLibraryName : RasFirstLibraryName);
  EXPECT_EQ(RaisedBy(c.function), c.raised);
  EXPECT_EQ(RasLibraryChosen(), c.chosen);
  EXPECT_EQ(RasUsesSecondLibrary(), c.second);
  EXPECT_EQ(RasLibrary() != nullptr, c.chosen);
  // A failed first lookup chooses nothing, and the next one fails alike.
  EXPECT_EQ(RaisedBy(c.function), c.raised);
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, LibraryChoice,
    ::testing::Values(ChoiceCase{"absent", "RasEnumEntriesA", "Error opening rasapi.dll", false, false},
                      ChoiceCase{"full", "RasEnumEntriesA", "", true, false},
                      ChoiceCase{"second", "RasEnumEntriesA", "", true, true},
                      ChoiceCase{"nosecond", "RasEnumEntriesA", "Error opening rnaph.dll", false, false},
                      ChoiceCase{"second", "RasNoSuchThingA", "Function RasNoSuchThingA not found!", false, false},
                      ChoiceCase{"partial", "RasEnumEntriesA", "", true, false}),
    [](const auto& info) { return std::string(info.param.shape) + "_" + std::to_string(info.index); });

TEST(RasFunction, ChosenLibraryServesEveryLaterLookup) {
  // "rasapi32.dll" here has only RasEnumEntriesA; "rnaph.dll" beside it has
  // everything, but once the first library is chosen it is never asked.
  FakeRas ras("partial");
  EXPECT_NE(RasFunction("RasEnumEntriesA"), nullptr);
  EXPECT_EQ(RaisedBy("RasDialA"), "Function RasDialA not found!");
  EXPECT_TRUE(RasLibraryChosen());
  EXPECT_FALSE(RasUsesSecondLibrary());
  std::uint32_t result = 0;
  try {
    result = RasHangUpA(0);
    ADD_FAILURE() << "no exception";
  } catch (const plat::Exception& e) {
    EXPECT_STREQ(e.what(), "Function RasHangUpA not found!");
  }
  EXPECT_EQ(result, 0u);
}

TEST(RasFunction, FailedAttemptIsRetriedFromTheStart) {
  FakeRas ras("nosecond");
  EXPECT_EQ(RaisedBy("RasHangUpA"), "Error opening rnaph.dll");
  // The second library appears later: the next call finds it.
  plat::SetLibrarySearchPath(FakeRasFolder("nosecond") + ":" + FakeRasFolder("second"));
  EXPECT_EQ(RaisedBy("RasHangUpA"), "");
  EXPECT_TRUE(RasUsesSecondLibrary());
}

TEST(RasFunction, WrappersCallThroughUnchanged) {
  FakeRas ras;
  EXPECT_EQ(RasHangUpA(0), RasErrorInvalidHandle);
  char buffer[RasErrorTextSize] = {};
  EXPECT_EQ(RasGetErrorStringA(678, buffer, sizeof buffer), 0u);
  EXPECT_STREQ(buffer, "The remote computer did not respond.");
  EXPECT_NE(ras.CallLog().find("RasHangUpA 0\nRasGetErrorStringA 678 100\n"), std::string::npos);
}

TEST(RasErrorText, ReadsNoFurtherThanItsBuffer) {
  FakeRas ras;
  // Code 999 makes the fake fill the whole buffer without a zero.
  EXPECT_EQ(RasErrorText(999), std::string(RasErrorTextSize, 'E'));
  EXPECT_EQ(RasErrorText(678), "The remote computer did not respond.");
  EXPECT_EQ(RasErrorText(12345), "RAS error 12345");
}

// The expected texts are spelled out byte by byte in UTF-8.
struct StateRow {
  std::uint32_t state;
  const char* english;
  const char* czech;
  const char* portuguese;
};

constexpr StateRow kExpected[] = {
    {0, "Opening port", "Otev\xC3\xADr\xC3\xA1 se port", "Abrindo a porta"},
    {1, "Port opened", "Port otev\xC5\x99""en", "Porta aberta"},
    {2, "Connecting device", "Prob\xC3\xADh\xC3\xA1 spojov\xC3\xA1n\xC3\xAD", "Conectando componente"},
    {3, "Device connected", "Nav\xC3\xA1z\xC3\xA1no spojen\xC3\xAD", "Componente conenctado"},
    {4, "All devices connected", "V\xC5\xA1""echna za\xC5\x99\xC3\xADzen\xC3\xAD spojena", "Todos componentes conectados"},
    {5, "Start authenticating", "Za\xC4\x8D\xC3\xADnaj\xC3\xAD se ov\xC4\x9B\xC5\x99ovat u\xC5\xBEivatelsk\xC3\xA9 informace", "Iniciando autentica\xC3\xA7""ao"},
    {6, "Authentication: notify", "Ov\xC4\x9B\xC5\x99""en\xC3\xAD: ozn\xC3\xA1men\xC3\xAD", "Autentica\xC3\xA7""ao: enviando"},
    {7, "Authentication: retry", "Ov\xC4\x9B\xC5\x99""en\xC3\xAD: opakov\xC3\xA1n\xC3\xAD", "Autentica\xC3\xA7""ao: Reenviando"},
    {8, "Authentication: callback", "Ov\xC4\x9B\xC5\x99""en\xC3\xAD: zp\xC4\x9Btn\xC3\xA9 vol\xC3\xA1n\xC3\xAD", "Autentica\xC3\xA7""ao: Esperando"},
    {9, "Authentication: change password", "Ov\xC4\x9B\xC5\x99""en\xC3\xAD: zm\xC4\x9Bna hesla", "Autentica\xC3\xA7""ao: Senha incorreta"},
    {10, "Authentication: projecting", "Ov\xC4\x9B\xC5\x99""en\xC3\xAD: n\xC3\xA1vrh", "Autentica\xC3\xA7""ao: enviando"},
    {11, "Authentication: link speed", "Ov\xC4\x9B\xC5\x99""en\xC3\xAD: spojovac\xC3\xAD rychlost", "Autentica\xC3\xA7""ao: Velocidade da linha"},
    {12, "Authentication: acknowledge", "Ov\xC4\x9B\xC5\x99""en\xC3\xAD: potvrzen\xC3\xAD", "Autentica\xC3\xA7""ao: enviando"},
    {13, "Authentication: reauthenticate", "Ov\xC4\x9B\xC5\x99""en\xC3\xAD: znovuov\xC4\x9B\xC5\x99""en\xC3\xAD", "Autentica\xC3\xA7""ao: Re-Autenticando"},
    {14, "Authenticated", "Ov\xC4\x9B\xC5\x99""eno", "Autenticado"},
    {15, "Preparing for callback", "P\xC5\x99\xC3\xADprava na zpetn\xC3\xA9 vol\xC3\xA1n\xC3\xAD", "Preparando para callback"},
    {16, "Waiting for modem reset", "\xC4\x8C""ek\xC3\xA1 se na reset modemu", "Esperando Reset do modem"},
    {17, "Waiting for callback", "\xC4\x8C""ek\xC3\xA1 se na zp\xC4\x9Btn\xC3\xA9 vol\xC3\xA1n\xC3\xAD", "Esperando callback"},
    {18, "Projected", "Navrhnuto", "Enviando"},
    {19, "Start authentication", "Ov\xC4\x9B\xC5\x99ov\xC3\xA1n\xC3\xAD u\xC5\xBEivatelsk\xC3\xBD""ch informac\xC3\xAD", "Autentica\xC3\xA7""ao iniciada"},
    {20, "Callback complete", "Zpetn\xC3\xA9 vol\xC3\xA1n\xC3\xAD hotovo", "Callback completo"},
    {21, "Logging on network", "P\xC5\x99ipojuje se na s\xC3\xAD\xC5\xA5", "Logando na rede"},
    {4096, "Interactive", "Interakce", "Modo Interativo"},
    {4097, "Retry Authentication", "Opakov\xC3\xA1n\xC3\xAD ove\xC5\x99""en\xC3\xAD", "Re-autenticar"},
    {4098, "Callback set by caller", "Zpe\xC4\x9Btn\xC3\xA9 vol\xC3\xA1n\xC3\xAD zvoleno u\xC5\xBEivatelem", "Callback foi conf. pelo destino"},
    {4099, "Password expired", "Platnost hesla vypr\xC5\xA1""ela", "Senha inv\xC3\xA1lida"},
    {8192, "Connected", "Spojeno", "Conectado"},
    {8193, "Disconnected", "Rozpojeno", "Desconectado"},
};

TEST(ConnectionStateText, EveryStateInEveryLanguage) {
  for (const StateRow& row : kExpected) {
    SCOPED_TRACE(row.state);
    EXPECT_EQ(ConnectionStateText(English, row.state, 0), row.english);
    EXPECT_EQ(ConnectionStateText(Czech, row.state, 0), row.czech);
    EXPECT_EQ(ConnectionStateText(Portuguese, row.state, 0), row.portuguese);
    // Any other language value gives the English text.
    EXPECT_EQ(ConnectionStateText(static_cast<TLanguage>(3), row.state, 0), row.english);
    EXPECT_EQ(ConnectionStateText(static_cast<TLanguage>(-1), row.state, 0), row.english);
  }
}

TEST(ConnectionStateText, SharedAndOddTexts) {
  EXPECT_EQ(ConnectionStateText(Portuguese, 18, 0), "Enviando");
  for (std::uint32_t state : {6u, 10u, 12u})
    EXPECT_EQ(ConnectionStateText(Portuguese, state, 0), "Autentica\xC3\xA7" "ao: enviando");
  EXPECT_EQ(ConnectionStateText(Czech, 8192, 0), "Spojeno");
}

TEST(ConnectionStateText, StatesWithoutTextAreEmpty) {
  for (std::uint32_t state : {22u, 23u, 24u, 4100u, 8194u, 0xFFFFFFFFu})
    for (TLanguage language : {English, Czech, Portuguese}) EXPECT_EQ(ConnectionStateText(language, state, 0), "");
}

TEST(ConnectionStateText, ErrorGivesTheServiceTextInEveryLanguage) {
  FakeRas ras;
  for (TLanguage language : {English, Czech, Portuguese, static_cast<TLanguage>(9)}) {
    EXPECT_EQ(ConnectionStateText(language, 3, 678), "The remote computer did not respond.");
    EXPECT_EQ(ConnectionStateText(language, 22, 691),
              "Access was denied because the user name or password is not valid.");
  }
}

TEST(ConnectionStateText, ErrorWithoutServiceRaises) {
  FakeRas ras("absent");
  try {
    ConnectionStateText(English, 3, 678);
    ADD_FAILURE() << "no exception";
  } catch (const plat::Exception& e) {
    EXPECT_STREQ(e.what(), "Error opening rasapi.dll");
  }
}

}  // namespace
