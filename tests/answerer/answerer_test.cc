/*
 * Puts French questions to the local answerer against one small ledger and one fixed day, and
 * compares the whole sentence and the recognised intention. The later tests check how a question
 * is read: normalise_question reduces it to plain words, from which periode_of takes a month or a
 * year and sujets_of the tenants or properties meant, while edit_distance measures spelling
 * mistakes. The expected amounts follow from the records in small_ledger, so changing one record
 * there can alter many answers.
 */
#include "answerer/answerer.h"

#include <gtest/gtest.h>

#include "answerer/question.h"

namespace verandel {
namespace {

// 16 December 2026: two tenants behind for November (one in part), one for
// December; a lease ended in October whose deposit is late; a vacant
// studio; ratings E, G (the rent frozen) and none.
AppState small_ledger() {
  AppState s;
  Bien lyon;
  lyon.id = "b1";
  lyon.nom = "T2 Croix-Rousse";
  // The constant payment of the loan below: 120000 at 3 % a year over 240 months. By December 60
  // payments are counted, the starting month included, which leaves 96370.32. Of the 12 x 665.52 =
  // 7986.24 paid in the year, 2972.94 is interest and 5013.30 repays capital.
  lyon.credit_mensualite = 665.52;
  lyon.credit_capital = 120000;
  lyon.credit_taux = 3.0;
  lyon.credit_duree = 240;
  lyon.credit_debut = "2022-01";
  lyon.dpe_classe = "E";
  Bien bordeaux;
  bordeaux.id = "b2";
  bordeaux.nom = "Maison Bordeaux";
  bordeaux.dpe_classe = "G";
  Bien nantes;
  nantes.id = "b3";
  nantes.nom = "Studio Nantes";
  // A payment without capital, rate or length: it counts in the cash-flow and in the sum of
  // payments, 665.52 + 200 = 865.52, but the answers give no interest or remaining capital for it.
  nantes.credit_mensualite = 200;
  s.biens = {lyon, bordeaux, nantes};

  Locataire julien;
  julien.id = "l1";
  julien.bien_id = "b1";
  julien.nom = "Julien Morel";
  julien.loyer = 700;
  julien.charges = 50;
  julien.actif = true;
  julien.debut = "2024-03-01";
  julien.depot = 700;
  // With the one index known at the end of this ledger, the revised rent is 700 x 146.60 / 145.17,
  // about 706.895, shown as 706.90.
  julien.irl_reference = 145.17;
  julien.irl_trimestre = "T2 2025";
  // The lease began earlier, but the ledger holds no payment before this month, and the answers
  // count no earlier month as owed.
  julien.suivi_depuis = "2026-01";
  Locataire julie;
  julie.id = "l2";
  julie.bien_id = "b2";
  julie.nom = "Julie Moreau";
  julie.loyer = 1000;
  julie.actif = true;
  julie.debut = "2025-06-15";
  julie.fin = "2027-06-14";
  julie.depot = 1000;
  julie.suivi_depuis = "2026-01";
  // This tenant has a reference index too, yet the expected answers give no new rent: the property
  // is rated G and the lease is recent enough for the freeze to apply.
  julie.irl_reference = 130.0;
  julie.irl_trimestre = "T3 2024";
  Locataire paul;
  paul.id = "l3";
  paul.bien_id = "b3";
  paul.nom = "Paul Girard";
  paul.loyer = 500;
  paul.charges = 20;
  // An inactive tenant leaves the property vacant and brings nothing into the cash-flow, which is
  // then the bare credit payment, -200.
  paul.actif = false;
  paul.debut = "2023-01-01";
  // The deposit is due one month after the end of the lease, and as November has no 31st, that is
  // its 30th. By mid-December one month of delay has begun, so the penalty is 10 % of 500, once:
  // 50.
  paul.fin = "2026-10-31";
  paul.depot = 500;
  paul.suivi_depuis = "2026-01";
  s.locataires = {julien, julie, paul};

  // Ids are built from tenant and month, so they are unique only while a tenant has at most one
  // payment a month, as here. Designated initialisers must follow the order in which Paiement
  // declares its members.
  const auto pay = [&](const char* tenant, const char* bien, std::uint32_t mois, double montant) {
    s.paiements.push_back(Paiement{.id = std::string(tenant) + "-" + std::to_string(mois),
                                   .bien_id = bien,
                                   .locataire_id = tenant,
                                   .mois = mois,
                                   .annee = 2026,
                                   .montant = montant,
                                   .statut = "paye"});
  };
  // November and December are missing for l1, hence 2 x 750 = 1500 owed.
  for (std::uint32_t m = 1; m <= 10; ++m) pay("l1", "b1", m, 750);
  // Paying 600 of 1000 in November leaves 400 owed; with the 1500 of l1 the total is 1900 over
  // three months.
  for (std::uint32_t m = 1; m <= 12; ++m) pay("l2", "b2", m, m == 11 ? 600 : 1000);
  for (std::uint32_t m = 1; m <= 10; ++m) pay("l3", "b3", m, 520);

  // c1 and c4 carry no year and still count in the current one: 900 + 1200 + 240 = 2340, while c3
  // belongs to the year before. The cash-flow of b1 is therefore 750 - 665.52 - 2100 / 12 =
  // -90.52, and that of b2 1000 - 240 / 12 = 980.
  s.charges = {
      Charge{.id = "c1", .bien_id = "b1", .categorie = "taxe_fonciere", .montant = 900},
      Charge{.id = "c2", .bien_id = "b1", .categorie = "copro", .montant = 1200, .annee = 2026,
             .recuperable = 600},
      Charge{.id = "c3", .bien_id = "b2", .categorie = "travaux", .montant = 3000, .annee = 2025},
      Charge{.id = "c4", .bien_id = "b2", .categorie = "assurance_pno", .montant = 240},
  };
  s.irl_indices.list = {IrlIndice{"T2 2026", 146.60}};
  return s;
}

// The day settles which month is the current one, whether a month is already due, and how late a
// deposit is.
const Today kToday{{2026, 12, 16}, {2026, 12, 16}};

// Shared by the help answer and the answer to an unknown question, which put different text around
// it.
constexpr const char* kCanAnswer =
    "Sans connexion, je réponds à partir de vos chiffres : qui n'a pas payé, ce que doit un "
    "locataire, le total des impayés, les loyers encaissés et la ligne 211, le cash-flow, les "
    "charges de l'année, le crédit, les biens vacants, la prochaine révision IRL, la fin d'un bail "
    "et le dépôt de garantie, les DPE à risque et la prochaine action.";

// Amounts as french_cents writes them: U+202F between thousands, U+00A0
// before the euro sign.
std::string e(const char* amount) {
  // An underscore in the argument stands for the narrow space, which is hard to tell from a plain
  // one in source: 1_000,00 gets U+202F after the 1. Other characters are copied as they are.
  std::string out;
  for (const char* c = amount; *c; ++c) {
    if (*c == '_') {
      out += "\u202f";
    } else {
      out += *c;
    }
  }
  return out + "\u00a0€";
}

// answer is a std::string because many answers are put together with e() at run time; a question
// is a plain literal.
struct Case {
  const char* question;
  Intention intention;
  std::string answer;
};

// The intention is checked beside the text because small changes in a question move it: a tenant
// with a month named is read as impayes_du_mois, a tenant with none as arrieres.
TEST(LocalAnswer, AnswersEachQuestionFromTheLedgersFigures) {
  const AppState s = small_ledger();
  // The last cases show how names are matched. A whole first name wins over a longer one that
  // begins with it; Jul, which begins two names, leads to a question back; Morea finds the name it
  // begins although another is one letter away, and the cash-flow given is that of the tenant's
  // property.
  const Case cases[] = {
      // Who has not paid: a month named, the current month by default.
      {"Qui n'a pas payé en novembre ?", Intention::impayes_du_mois,
       "2 loyers de novembre 2026 manquent : Julien Morel (" + e("750,00") + ") et Julie Moreau (" +
           e("400,00") + " sur " + e("1_000,00") + "), soit " + e("1_150,00") + "."},
      {"QUELS LOYERS MANQUENT CE MOIS-CI ?", Intention::impayes_du_mois,
       "1 loyer de décembre 2026 manque : Julien Morel (" + e("750,00") + ")."},
      {"Qui n'a pas payé en mars ?", Intention::impayes_du_mois, "Aucun loyer de mars 2026 ne manque."},
      {"qui n’a pas payé le mois dernier", Intention::impayes_du_mois,
       "2 loyers de novembre 2026 manquent : Julien Morel (" + e("750,00") + ") et Julie Moreau (" +
           e("400,00") + " sur " + e("1_000,00") + "), soit " + e("1_150,00") + "."},
      {"Qui n'a pas payé en janvier 2027 ?", Intention::impayes_du_mois,
       "Le mois de janvier 2027 n'est pas encore arrivé : aucun loyer n'en est dû."},
      // What a tenant owes, the total.
      {"Combien me doit Julien ?", Intention::arrieres,
       "Julien Morel doit " + e("1_500,00") + " sur 2 mois : novembre 2026 (" + e("750,00") +
           ") et décembre 2026 (" + e("750,00") + ")."},
      {"Julie Moreau a-t-elle payé en novembre ?", Intention::impayes_du_mois,
       "Julie Moreau doit encore " + e("400,00") + " sur " + e("1_000,00") + " pour novembre 2026."},
      {"Est-ce que Paul doit quelque chose ?", Intention::arrieres,
       "Paul Girard ne doit rien : ses loyers jusqu'à décembre 2026 sont réglés."},
      {"Total des impayés", Intention::arrieres,
       "Les impayés s'élèvent à " + e("1_900,00") + " : 3 mois de loyer dus par 2 locataires, Julien Morel (" +
           e("1_500,00") + ") et Julie Moreau (" + e("400,00") + ")."},
      // Rents received, line 211.
      {"Combien ai-je encaissé en 2026 ?", Intention::encaisse,
       "En 2026, vous avez encaissé " + e("24_300,00") + " (32 paiements, tous biens). La part des "
       "loyers, ligne 211, est de " + e("23_600,00") + " ; le reste, " + e("700,00") +
           ", correspond aux charges."},
      {"Qu'ai-je reçu pour la maison bordeaux en novembre ?", Intention::encaisse,
       "En novembre 2026, vous avez encaissé " + e("600,00") + " (1 paiement, Maison Bordeaux)."},
      {"Combien ai-je encaissé l'an dernier ?", Intention::encaisse,
       "En 2025, vous avez encaissé " + e("0,00") + " (0 paiement, tous biens)."},
      {"Ligne 211 cette année pour le T2", Intention::ligne_211,
       "Ligne 211 de 2026 (T2 Croix-Rousse) : " + e("7_000,00") + " de loyers, part des loyers de 10 "
       "paiements encaissés pour " + e("7_500,00") + ", sans les charges (" + e("500,00") + ")."},
      // Cash-flow.
      {"Quel est le cash-flow de Croix Rousse ?", Intention::cashflow,
       "Le cash-flow mensuel de T2 Croix-Rousse est de -" + e("90,52") + ". Il compte les loyers et "
       "charges des locataires actifs, moins la mensualité du crédit et un douzième des charges de 2026."},
      {"cashflow du portefeuille", Intention::cashflow,
       "Le cash-flow mensuel du portefeuille est de " + e("689,48") + " sur 3 biens : T2 Croix-Rousse -" +
           e("90,52") + ", Maison Bordeaux " + e("980,00") + " et Studio Nantes -" + e("200,00") +
           ". Il compte les loyers et charges des locataires actifs, moins la mensualité du crédit et "
           "un douzième des charges de 2026."},
      // Charges.
      {"Quelles charges en 2026 ?", Intention::charges,
       "Les charges de 2026 (tous biens) s'élèvent à " + e("2_340,00") + " en 3 charges : Taxe foncière " +
           e("900,00") + ", Copropriété " + e("1_200,00") + " et Assurance PNO " + e("240,00") +
           ". Dont " + e("600,00") + " récupérables auprès des locataires."},
      {"Les travaux de l'an dernier à Bordeaux", Intention::charges,
       "Travaux de 2025 (Maison Bordeaux) : " + e("3_000,00") + ", 1 charge."},
      // The loan.
      {"Mon crédit du T2 ?", Intention::credit,
       "Crédit de T2 Croix-Rousse : mensualité de " + e("665,52") + ", " + e("2_972,94") +
           " d'intérêts en 2026, capital restant dû de " + e("96_370,32") +
           " après l'échéance de décembre 2026."},
      {"Combien d'intérêts d'emprunt ?", Intention::credit,
       "2 crédits : mensualités de " + e("865,52") + " par mois. Sur 1 prêt décrit, " + e("2_972,94") +
           " d'intérêts en 2026 et " + e("96_370,32") +
           " de capital restant dû après l'échéance de décembre 2026. 1 prêt n'est pas décrit (Studio "
           "Nantes) : ni intérêts ni capital restant calculés."},
      // Vacancies.
      {"Quels biens sont vacants ?", Intention::vacants, "1 bien est vacant : Studio Nantes."},
      // The revision, with the new index known.
      {"Quand réviser le loyer de Julien ?", Intention::revision_irl,
       "La révision IRL du loyer de Julien Morel est à faire depuis le 1er mars 2026, anniversaire du "
       "bail. Avec l'IRL du T2 2026 (146,60 contre 145,17), le loyer passerait de " + e("700,00") +
           " à " + e("706,90") + " hors charges."},
      {"révision IRL", Intention::revision_irl,
       "1 révision IRL est à faire : Julien Morel (1er mars 2026, " + e("700,00") + " → " + e("706,90") +
           "). Loyer gelé, logement classé F ou G : Julie Moreau."},
      {"Peut-on augmenter le loyer de Julie ?", Intention::revision_irl,
       "Le loyer de Julie Moreau est gelé : Maison Bordeaux est classé G et le bail en cours a commencé "
       "le 15 juin 2025, après le 24 août 2022 ; pas de révision IRL."},
      // The lease's end and the deposit.
      {"Quand se termine le bail de Julie ?", Intention::fin_de_bail,
       "Le bail de Julie Moreau se termine le 14 juin 2027. Le dépôt de garantie (" + e("1_000,00") +
           ") est à rendre au plus tard le 14 juillet 2027."},
      {"Le dépôt de Paul", Intention::fin_de_bail,
       "Le bail de Paul Girard a pris fin le 31 octobre 2026. Le dépôt de garantie (" + e("500,00") +
           ") devait être rendu le 30 novembre 2026 : 1 mois de retard commencé, pénalité de " +
           e("50,00") + " à ce jour."},
      // Energy ratings.
      {"Quels DPE sont à risque ?", Intention::dpe,
       "2 biens ont un DPE à risque : T2 Croix-Rousse (classé E, interdit à la location à partir du 1er "
       "janvier 2034) et Maison Bordeaux (classé G, interdit à la location depuis le 1er janvier 2025). "
       "1 bien n'a pas de DPE saisi : Studio Nantes."},
      // What to do next, help.
      {"Lis mon portefeuille et dis-moi la prochaine action.", Intention::prochaine_action,
       "Prochaine action : Relancer les vacants. 1 bien vacant : Studio Nantes."},
      {"Aide", Intention::aide,
       std::string(kCanAnswer) + " Par exemple : « Qui n'a pas payé en novembre ? », « Combien ai-je "
       "encaissé en 2026 ? », « Quand réviser le loyer de Julien ? »."},
      // A misspelt name, an ambiguous one, a question outside the table.
      {"Combien me doit Julein ?", Intention::arrieres,
       "Julien Morel doit " + e("1_500,00") + " sur 2 mois : novembre 2026 (" + e("750,00") +
           ") et décembre 2026 (" + e("750,00") + ")."},
      {"combien me doit julie", Intention::arrieres,
       "Julie Moreau doit " + e("400,00") + " sur 1 mois : novembre 2026 (" + e("400,00") + " sur " +
           e("1_000,00") + ")."},
      {"Combien me doit Jul ?", Intention::arrieres, "Vous parlez de Julien Morel ou de Julie Moreau ?"},
      {"Le cash-flow de Morea", Intention::cashflow,
       "Le cash-flow mensuel de Maison Bordeaux est de " + e("980,00") + ". Il compte les loyers et "
       "charges des locataires actifs, moins la mensualité du crédit et un douzième des charges de 2026."},
      {"As-tu une carte Hoguet ?", Intention::inconnue,
       "Je ne sais pas répondre à cette question sans connexion. " + std::string(kCanAnswer) +
           " Demandez « aide » pour des exemples."},
  };
  // EXPECT lets the other questions run after a mismatch, and printing the question tells which
  // one failed.
  for (const Case& c : cases) {
    const LocalAnswer a = local_answer(s, c.question, kToday);
    EXPECT_EQ(a.text, c.answer) << c.question;
    EXPECT_EQ(a.intention, c.intention) << c.question;
  }
}

// Without records, each of these questions gets a sentence of its own rather than an amount of
// zero. With no tenants, no rent can be missing, so the first two answers report that nothing is
// owed.
TEST(LocalAnswer, AnEmptyWorkspaceHasNothingToCountAndSaysSo) {
  const AppState s;
  const std::pair<const char*, const char*> cases[] = {
      {"Qui n'a pas payé ?", "Aucun loyer de décembre 2026 ne manque."},
      {"Combien me doit-on ?", "Aucun impayé : tous les loyers dus jusqu'à décembre 2026 sont réglés."},
      {"cash flow", "Aucun bien n'est saisi : pas de cash-flow à calculer."},
      {"mon crédit", "Aucun crédit n'est saisi."},
      {"biens vacants", "Aucun bien n'est saisi."},
      {"indexation des loyers", "Aucun bail actif n'a d'indice de référence IRL : pas de révision prévue."},
      {"fin des baux", "Aucun bail ne se termine et aucun dépôt de garantie ne reste à rendre."},
      {"Que dois-je faire ?", "Prochaine action : Ajouter un premier bien. Aucun bien n'est encore saisi."},
  };
  for (const auto& [question, answer] : cases) EXPECT_EQ(answer_locally(s, question, kToday), answer) << question;
}

// Six tenants fit the one word asked about: four are listed and the other 6 - 4 = 2 are only
// counted.
TEST(LocalAnswer, AskingWhichNameShowsFourAndCountsTheOthers) {
  AppState s;
  for (const char* nom : {"Lou Arnal", "Lou Besson", "Lou Carle", "Lou Dumas", "Lou Estève", "Lou Fabre"}) {
    // Rent, lease dates and property are left unset, so no rent can be due; the last answer below
    // relies on that.
    s.locataires.push_back(Locataire{.id = nom, .nom = nom});
  }
  EXPECT_EQ(answer_locally(s, "Combien me doit Lou ?", kToday),
            "Vous parlez de Lou Arnal, de Lou Besson, de Lou Carle ou de Lou Dumas ? 2 autres noms "
            "conviennent aussi.");
  // The second word picks one tenant out of the six, and the accent missing from it makes no
  // difference.
  EXPECT_EQ(answer_locally(s, "Combien me doit Lou Esteve ?", kToday),
            "Lou Estève ne doit rien : ses loyers jusqu'à décembre 2026 sont réglés.");
}

TEST(QuestionReading, WordsLoseCaseAccentsPunctuationAndNumbersInWords) {
  // The result begins and ends with a space, so a whole word can be searched for with a space on
  // each side. A run of punctuation and spaces becomes one space, and deux and douze become
  // digits, while un stays a word.
  EXPECT_EQ(normalise_question("L’Été, à CRÉTEIL : Œuvre «  deux » douze-UN!"),
            " l ete a creteil oeuvre 2 12 un ");
  // With no words in between, the leading and trailing spaces are one and the same.
  EXPECT_EQ(normalise_question(""), " ");
}

TEST(QuestionReading, PeriodsCountFromTheCurrentMonth) {
  // YearMonth takes the month first, then the year.
  const YearMonth march{3, 2027};
  // periode_of reads normalised text, so both lambdas normalise first. The results are optional
  // and stay empty when the question names no such period, which leaves the choice of a default to
  // the caller.
  const auto month = [&](const char* q) { return periode_of(normalise_question(q), march).mois; };
  const auto year = [&](const char* q) { return periode_of(normalise_question(q), march).annee; };
  EXPECT_EQ(month("en novembre"), (YearMonth{11, 2026}));  // its latest occurrence
  // The current month is its own latest occurrence, so it isn't moved back a year.
  EXPECT_EQ(month("en mars"), (YearMonth{3, 2027}));
  EXPECT_EQ(month("en février 2025"), (YearMonth{2, 2025}));
  EXPECT_EQ(month("le mois dernier"), (YearMonth{2, 2027}));
  EXPECT_EQ(month("ce mois-ci"), march);
  // Counting back from March crosses the new year: February, January, December.
  EXPECT_EQ(month("il y a trois mois"), (YearMonth{12, 2026}));
  EXPECT_EQ(month("en décembre de l'an dernier"), (YearMonth{12, 2026}));
  EXPECT_EQ(month("11/2025"), (YearMonth{11, 2025}));
  EXPECT_EQ(year("cette année"), 2027);
  EXPECT_EQ(year("l'an dernier"), 2026);
  EXPECT_EQ(year("en 2024"), 2024);
  EXPECT_EQ(year("ligne 211 du formulaire 2044"), std::nullopt);
  EXPECT_EQ(month("combien"), std::nullopt);
}

TEST(QuestionReading, EditDistanceCountsAnExchangeAsOneMistake) {
  // Exchanging two neighbouring letters costs 1, where a plain edit distance would count 2.
  EXPECT_EQ(edit_distance("julein", "julien", 2), 1u);
  EXPECT_EQ(edit_distance("morl", "morel", 2), 1u);
  // Drop the n, then exchange e and i: two mistakes, so julein is closer to julien than to julie.
  EXPECT_EQ(edit_distance("julein", "julie", 2), 2u);
  // The words share no letter and are 6 apart, but the result is limit + 1 = 3: it tells only that
  // the limit is exceeded.
  EXPECT_EQ(edit_distance("abcdef", "uvwxyz", 2), 3u);  // past the limit
}

TEST(QuestionReading, AMistakeIsForgivenOnlyWhenOneNameIsThatClose) {
  AppState s;
  // The family names differ in one vowel, so Martn lacks one letter of either and finds nobody. A
  // prefix such as Mar is treated differently: both tenants are reported as ambiguous.
  s.locataires = {Locataire{.id = "a", .nom = "Léa Martin"}, Locataire{.id = "b", .nom = "Léo Marton"}};
  // s is captured by reference, so the tenant added further down is seen by the later calls.
  const auto found = [&](const char* q) {
    return sujets_of(s, question_words(normalise_question(q)), {});
  };
  // The number in a Sujet is the position in s.locataires. The other first name is only one letter
  // away, but the exact word settles it.
  EXPECT_EQ(found("lea").trouves, (std::vector<Sujet>{{Sujet::Sorte::locataire, 0}}));
  EXPECT_TRUE(found("Martn").ambigus.empty()) << "one mistake from both: no one";
  EXPECT_TRUE(found("Martn").trouves.empty());
  EXPECT_EQ(found("Mar").ambigus.size(), 2u);  // a prefix of both
  // Mar fits both tenants and Léo only the second, which leaves position 1.
  EXPECT_EQ(found("Mar Léo").trouves, (std::vector<Sujet>{{Sujet::Sorte::locataire, 1}}));
  EXPECT_TRUE(found("Mar Léo").ambigus.empty()) << "the other word settles it";

  // Words each fitting several names, together one.
  s.locataires.push_back(Locataire{.id = "c", .nom = "Léa Marton"});
  EXPECT_EQ(found("Léa").ambigus.size(), 2u);
  // Léa fits positions 0 and 2 and Marton positions 1 and 2, so 2 is the only one that fits both
  // words.
  EXPECT_EQ(found("Léa Marton").trouves, (std::vector<Sujet>{{Sujet::Sorte::locataire, 2}}));
  EXPECT_TRUE(found("Léa Marton").ambigus.empty());
}

}  // namespace
}  // namespace verandel
