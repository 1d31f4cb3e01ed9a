export { TransformsPage } from './TransformsPage';
