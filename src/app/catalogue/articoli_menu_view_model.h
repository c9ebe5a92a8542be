#pragma once

#include "catalogue_list_model.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <optional>

class Catalogue;

// State of the catalogue screen, created with the "Articoli" tab and dropped
// with it. The four text fields are shared by "Aggiungi" and "Modifica"; every
// change goes through the home screen's catalogue.
class ArticoliMenuViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* catalogue READ catalogueObject WRITE setCatalogue NOTIFY catalogueChanged)
    Q_PROPERTY(CatalogueListModel* listModel READ listModel CONSTANT)
    Q_PROPERTY(QStringList vatCodes READ vatCodes CONSTANT)
    Q_PROPERTY(QStringList categoryNames READ categoryNames NOTIFY catalogueRevised)

    Q_PROPERTY(QString categoryNameText MEMBER m_categoryNameText NOTIFY fieldsChanged)
    Q_PROPERTY(QString itemNameText MEMBER m_itemNameText NOTIFY fieldsChanged)
    Q_PROPERTY(QString priceText MEMBER m_priceText NOTIFY fieldsChanged)
    Q_PROPERTY(QString barcodeText MEMBER m_barcodeText NOTIFY fieldsChanged)

    Q_PROPERTY(QString addCategory MEMBER m_addCategory NOTIFY choicesChanged)
    Q_PROPERTY(QString addVatCode MEMBER m_addVatCode NOTIFY choicesChanged)
    Q_PROPERTY(QString editCategory READ editCategory NOTIFY choicesChanged)
    Q_PROPERTY(QString editItem READ editItem NOTIFY choicesChanged)
    Q_PROPERTY(QString editVatCode READ editVatCode NOTIFY choicesChanged)
    Q_PROPERTY(QString removeCategoryChoice READ removeCategoryChoice NOTIFY choicesChanged)
    Q_PROPERTY(QString removeItemChoice MEMBER m_removeItem NOTIFY choicesChanged)
    // The items of the chosen category of "Modifica" and of "Rimuovi", as
    // the catalogue holds them now.
    Q_PROPERTY(QStringList editItems READ editItems NOTIFY itemListsChanged)
    Q_PROPERTY(QStringList removeItems READ removeItems NOTIFY itemListsChanged)

    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchChanged)
    Q_PROPERTY(QString filter READ filter NOTIFY searchChanged)

public:
    explicit ArticoliMenuViewModel(QObject* parent = nullptr);

    QObject* catalogueObject() const;
    void setCatalogue(QObject* catalogue);
    CatalogueListModel* listModel() { return &m_list; }
    QStringList vatCodes() const;
    QStringList categoryNames() const;

    QString editCategory() const { return m_editCategory; }
    QString editItem() const { return m_editItem; }
    QString editVatCode() const { return m_editVatCode; }
    QString removeCategoryChoice() const { return m_removeCategory; }
    QString searchText() const { return m_searchText; }
    void setSearchText(const QString& text);
    QString filter() const { return m_filter; }

    // The items of a category (empty when it does not exist).
    Q_INVOKABLE QStringList itemsOf(const QString& category) const;
    QStringList editItems() const { return itemsOf(m_editCategory); }
    QStringList removeItems() const { return itemsOf(m_removeCategory); }

    // "Aggiungi" tab.
    Q_INVOKABLE void addCategoryPressed();
    Q_INVOKABLE void addItemPressed();
    // "Modifica" tab.
    Q_INVOKABLE void chooseEditCategory(const QString& category);
    Q_INVOKABLE void chooseEditItem(const QString& item);
    Q_INVOKABLE void chooseEditVatCode(const QString& code);
    Q_INVOKABLE void modifyCategoryPressed();
    Q_INVOKABLE void modifyItemPressed();
    // The formats of the scale's labels ("21IIIIIPPPPPC 28IIIIIWWWWWC"),
    // separated by spaces, commas or new lines.
    Q_INVOKABLE QString scalePatternsText() const;
    // Stores them; a wrong format stores nothing and is named in the message.
    Q_INVOKABLE bool saveScalePatterns(const QString& text);
    // "Rimuovi" tab.
    Q_INVOKABLE void chooseRemoveCategory(const QString& category);
    // What the confirmation of "Elimina Categoria" and "Elimina Articolo"
    // says will go, with the stock that goes with it; empty while the
    // choices the button needs are missing (nothing to ask).
    Q_INVOKABLE QString removeCategoryQuestion() const;
    Q_INVOKABLE QString removeItemQuestion() const;
    // Confirmed: the removal.
    Q_INVOKABLE void removeCategoryPressed();
    Q_INVOKABLE void removeItemPressed();
    // "Lista" tab: "+" (sign 1) or "−" (sign -1) with the row's quantity
    // text. Returns true when the stock changed and the field is to be emptied.
    Q_INVOKABLE bool changeStock(const QString& item, const QString& quantityText, int sign);

    // Parsing of the text fields: none when empty or not a number.
    static std::optional<double> parsePrice(const QString& text);
    static std::optional<qint64> parseInteger(const QString& text);

signals:
    void catalogueChanged();
    void catalogueRevised();
    void fieldsChanged();
    void choicesChanged();
    void itemListsChanged();
    void searchChanged();
    // A message for the message bar, shown for the given time.
    void message(const QString& text, int milliseconds);

private:
    struct ItemFields {
        std::optional<double> price;
        std::optional<qint64> barcode;
    };
    // The price and barcode fields of "Aggiungi" and "Modifica" (item: the one
    // being edited, which may keep its own barcode). None, after a message,
    // when the price does not parse or the barcode belongs to another item.
    std::optional<ItemFields> checkedFields(const QString& item);
    void updateFilter();
    void clearItemFields();
    // After a failed save: the last added item's fields back in the form,
    // when the item did not make it and nothing new has been typed since.
    void giveBackLostAdd();

    // The "Aggiungi" form as it was when its item was last added.
    struct AddedFields {
        QString category, name, price, barcode, vatCode;
    };
    std::optional<AddedFields> m_lastAdd;

    QPointer<Catalogue> m_catalogue;
    CatalogueListModel m_list;

    QString m_categoryNameText, m_itemNameText, m_priceText, m_barcodeText;
    QString m_addCategory, m_addVatCode = QStringLiteral("22%");
    QString m_editCategory, m_editItem, m_editVatCode;
    QString m_removeCategory, m_removeItem;
    QString m_searchText, m_filter;
};
