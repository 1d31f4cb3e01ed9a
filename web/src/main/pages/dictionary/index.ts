export { DictionaryPage } from './DictionaryPage';
